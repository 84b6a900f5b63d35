#pragma once
// The kind dispatch, which the settings manager (the layer above) runs for its operations: for
// an operation, the pair (settings type, settings id) becomes exactly one call of that
// operation's per-kind functor, or the failure of the pair: zul::RuntimeError "Not implemented"
// for a type that the operation does not serve, "Unsupported settings id: 0x<id>" for an id that
// the chain of the type does not hold. Each entry passes its arguments through unchanged, traces
// nothing and catches nothing.
//
//   zul::anydescrptr_t settings = settings_dispatch::GetSettings(SettingsType::Policy, 0x4b741d57,
//                                                                serviceLocator, storage);
//
// Everything here is expanded from the kinds table when the library is built; how the chains
// are walked: settings_dispatch_chains.h.
#include <array>
#include <functional>
#include <vector>

#include "bridge/dependent_profile.h"
#include "kinds/settings_kinds.h"
#include "meta/any_ptr.h"
#include "meta/descriptors.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

struct cTmProfile;

namespace pex_settings_compatibility {

// Turns a product task profile into the task's display name (for tasks that have none of
// their own).
using TaskNameProvider = std::function<zul::string16_t(const cTmProfile&)>;

namespace settings_dispatch {

zul::anydescrptr_t GetSettings(SettingsType type, zul::types::serid_t id, zul::IServiceLocator* serviceLocator,
                               ISettingsStorage& storage);
zul::types::vector_t<DependentProfile> ApplySettings(SettingsType type, zul::types::serid_t id,
                                                     zul::IServiceLocator* serviceLocator,
                                                     const zul::anydescrptr_t& settings, ISettingsStorage& storage);
// Only the two task sources (LocalTask, GroupTask) serve the task operations.
zul::anydescrptr_t GetTaskSettings(SettingsType type, zul::types::serid_t id, zul::IServiceLocator* serviceLocator,
                                   const DependentProfile& task, ISettingsStorage& storage,
                                   const TaskNameProvider& taskNameProvider);
zul::types::vector_t<DependentProfile> ApplyTaskSettings(SettingsType type, zul::types::serid_t id,
                                                         zul::IServiceLocator* serviceLocator,
                                                         const zul::anydescrptr_t& task, ISettingsStorage& storage);
zul::anydescrptr_t AdjustSettingsToLevel(SettingsType type, zul::types::serid_t id,
                                         zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                                         ISettingsStorage& storage);

// The converter's GetDependentProfiles of one row of the kinds table.
using DependentProfilesEntry = std::vector<DependentProfile> (*)();
// One entry per row, indexed like kSettingsKinds.
const std::array<DependentProfilesEntry, kSettingsKindRowCount>& DependentProfilesOfRows();

}  // namespace settings_dispatch

}  // namespace pex_settings_compatibility
