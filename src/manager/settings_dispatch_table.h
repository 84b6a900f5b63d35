#pragma once
// What a settings manager runs for its operations, as a table of entry points. Every manager of
// the library runs the converters' kind dispatch (ConverterDispatchTable: the entries of
// converters/settings_dispatch.h); a test of the manager, or of settings by level, hands a table
// of its own to the manager's test constructor, so that what the manager itself does (traces,
// checks, copies) is seen apart from any converter.
//
// Each operation entry is that operation's dispatch by settings type: it selects the chain of
// the type, runs the functor of the kind whose serid equals id, and fails with zul::RuntimeError
// "Not implemented" for a type that the operation does not serve, or "Unsupported settings id:
// 0x<id>" for an id that the chain does not hold. The entries pass their arguments through
// unchanged, trace nothing and catch nothing.
#include <array>
#include <vector>

#include "bridge/dependent_profile.h"
#include "converters/settings_dispatch.h"
#include "kinds/settings_kinds.h"
#include "meta/any_ptr.h"
#include "meta/descriptors.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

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
    using DependentProfilesEntry = settings_dispatch::DependentProfilesEntry;

    GetSettingsEntry getSettings = nullptr;
    ApplySettingsEntry applySettings = nullptr;
    GetTaskSettingsEntry getTaskSettings = nullptr;
    ApplyTaskSettingsEntry applyTaskSettings = nullptr;
    AdjustSettingsToLevelEntry adjustSettingsToLevel = nullptr;
    // Indexed like kSettingsKinds.
    std::array<DependentProfilesEntry, kSettingsKindRowCount> dependentProfiles{};
};

// The converters' kind dispatch: a constant of the library.
const SettingsDispatchTable& ConverterDispatchTable();

}  // namespace pex_settings_compatibility
