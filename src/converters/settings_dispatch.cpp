/*
 * Binds each public operation to its functor family and result type, leaving the search for the
 * kind to the dispatch templates. Get, apply and adjust go through DispatchBySettingsType, the two
 * task operations through DispatchTaskBySettingsType, which knows fewer chains. Type and id are
 * used up by the search; the remaining arguments reach the functor's Call in the order written
 * here, so that order must agree with its signature. Separately, a table built at compile time
 * gives each row's GetDependentProfiles.
 */
#include "converters/settings_dispatch.h"

#include "converters/settings_dispatch_chains.h"
#include "converters/settings_dispatch_task_functors.h"
#include "kinds/adjust_settings_to_level_functor.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/get_settings_functor.h"

namespace pex_settings_compatibility::settings_dispatch {

namespace {

using ProfileList = zul::types::vector_t<DependentProfile>;

// Each row's converter is bound to that very row, so a chain's expansion runs the converter the
// table names.
template <std::size_t... Row>
constexpr bool EveryRowBindsItsOwnConverter(std::index_sequence<Row...>) {
    // Addresses are compared, not contents, so a converter bound to a different row with equal
    // values would still stop the build.
    return ((&ConverterTraits<typename ConverterOfRow<Row>::type>::kRow == &kSettingsKinds[Row]) && ...);
}
static_assert(EveryRowBindsItsOwnConverter(std::make_index_sequence<kSettingsKindRowCount>{}));

template <std::size_t... Row>
constexpr std::array<DependentProfilesEntry, kSettingsKindRowCount> DependentProfilesOfEachRow(
    std::index_sequence<Row...>) {
    // The pack expands in row order, which is what makes entry i belong to kSettingsKinds[i].
    return {&ConverterOfRow<Row>::type::GetDependentProfiles...};
}

constexpr std::array<DependentProfilesEntry, kSettingsKindRowCount> kDependentProfilesOfRows =
    DependentProfilesOfEachRow(std::make_index_sequence<kSettingsKindRowCount>{});

}  // namespace

zul::anydescrptr_t GetSettings(SettingsType type, zul::types::serid_t id, zul::IServiceLocator* serviceLocator,
                               ISettingsStorage& storage) {
    return DispatchBySettingsType<GetSettingsFunctor, zul::anydescrptr_t>(type, id, serviceLocator, storage);
}

ProfileList ApplySettings(SettingsType type, zul::types::serid_t id, zul::IServiceLocator* serviceLocator,
                          const zul::anydescrptr_t& settings, ISettingsStorage& storage) {
    return DispatchBySettingsType<ApplySettingsFunctor, ProfileList>(type, id, serviceLocator, settings, storage);
}

// A type outside the task chains, such as Policy, fails as not implemented before the id is looked
// at.
zul::anydescrptr_t GetTaskSettings(SettingsType type, zul::types::serid_t id, zul::IServiceLocator* serviceLocator,
                                   const DependentProfile& task, ISettingsStorage& storage,
                                   const TaskNameProvider& taskNameProvider) {
    return DispatchTaskBySettingsType<GetTaskSettingsFunctor, zul::anydescrptr_t>(type, id, serviceLocator, task,
                                                                                  storage, taskNameProvider);
}

ProfileList ApplyTaskSettings(SettingsType type, zul::types::serid_t id, zul::IServiceLocator* serviceLocator,
                              const zul::anydescrptr_t& task, ISettingsStorage& storage) {
    return DispatchTaskBySettingsType<ApplyTaskSettingsFunctor, ProfileList>(type, id, serviceLocator, task, storage);
}

// Chain selection is the same as for GetSettings and ApplySettings, so a type served by one is
// served by all three.
zul::anydescrptr_t AdjustSettingsToLevel(SettingsType type, zul::types::serid_t id,
                                         zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                                         ISettingsStorage& storage) {
    return DispatchBySettingsType<AdjustSettingsToLevelFunctor, zul::anydescrptr_t>(type, id, serviceLocator,
                                                                                    settings, storage);
}

// The reference is to a constant with static storage, so callers may keep it.
const std::array<DependentProfilesEntry, kSettingsKindRowCount>& DependentProfilesOfRows() {
    return kDependentProfilesOfRows;
}

}  // namespace pex_settings_compatibility::settings_dispatch
