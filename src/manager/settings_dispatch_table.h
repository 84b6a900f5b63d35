#pragma once
// The seam between the settings manager and the kind dispatch. The dispatch runs per-kind
// functors over the converter classes, which sit in the layer above the manager; so the
// converters' layer builds this table when the library is built (converters/settings_dispatch.h,
// GetSettingsDispatchTable) and whoever creates a manager or its provider hands it down: the
// module for the host's requests, settings by level for its own managers, tests for theirs.
//
// Each operation entry is that operation's dispatch by settings type: it selects the chain of
// the type, runs the functor of the kind whose serid equals id, and fails with zul::RuntimeError
// "Not implemented" for a type that the operation does not serve, or "Unsupported settings id:
// 0x<id>" for an id that the chain does not hold. The entries pass their arguments through
// unchanged, trace nothing and catch nothing.
#include <array>
#include <functional>
#include <vector>

#include "bridge/dependent_profile.h"
#include "kinds/settings_kinds.h"
#include "meta/any_ptr.h"
#include "meta/descriptors.h"
#include "storage/settings_storage.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

struct cTmProfile;

namespace pex_settings_compatibility {

// Turns a product task profile into the task's display name (for tasks that have none of
// their own).
using TaskNameProvider = std::function<zul::string16_t(const cTmProfile&)>;

struct SettingsDispatchTable {
    using GetSettingsEntry = zul::anydescrptr_t (*)(SettingsType type, zul::types::serid_t id,
                                                    zul::IServiceLocator* serviceLocator, ISettingsStorage& storage);
    using ApplySettingsEntry = zul::types::vector_t<DependentProfile> (*)(SettingsType type, zul::types::serid_t id,
                                                                          zul::IServiceLocator* serviceLocator,
                                                                          const zul::anydescrptr_t& settings,
                                                                          ISettingsStorage& storage);
    using GetTaskSettingsEntry = zul::anydescrptr_t (*)(SettingsType type, zul::types::serid_t id,
                                                        zul::IServiceLocator* serviceLocator,
                                                        const DependentProfile& task, ISettingsStorage& storage,
                                                        const TaskNameProvider& taskNameProvider);
    using ApplyTaskSettingsEntry = zul::types::vector_t<DependentProfile> (*)(SettingsType type,
                                                                              zul::types::serid_t id,
                                                                              zul::IServiceLocator* serviceLocator,
                                                                              const zul::anydescrptr_t& task,
                                                                              ISettingsStorage& storage);
    using AdjustSettingsToLevelEntry = zul::anydescrptr_t (*)(SettingsType type, zul::types::serid_t id,
                                                              zul::IServiceLocator* serviceLocator,
                                                              const zul::anydescrptr_t& settings,
                                                              ISettingsStorage& storage);
    // The converter's GetDependentProfiles of one row of the kinds table.
    using DependentProfilesEntry = std::vector<DependentProfile> (*)();

    GetSettingsEntry getSettings = nullptr;
    ApplySettingsEntry applySettings = nullptr;
    GetTaskSettingsEntry getTaskSettings = nullptr;
    ApplyTaskSettingsEntry applyTaskSettings = nullptr;
    AdjustSettingsToLevelEntry adjustSettingsToLevel = nullptr;
    // Indexed like kSettingsKinds.
    std::array<DependentProfilesEntry, kSettingsKindRowCount> dependentProfiles{};
};

}  // namespace pex_settings_compatibility
