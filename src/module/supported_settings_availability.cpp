/*
 * Decides for each profile of a settings kind whether this machine offers it, and writes the
 * answer into its available mark. MarkAvailableProfiles picks the rule by settings type: one rule
 * for settings, another for tasks. Both read the standalone mode, where 0 means the general
 * IsProfileAvailable check decides. Settings need their name in the profile tree first, while
 * tasks are matched by type and may also need the task manager or an installed feature.
 */
#include "module/supported_settings_availability.h"

#include <cstdint>
#include <string_view>

#include "bridge/tessel_result.h"
#include "module/source_locations.h"
#include "module/utf8_text.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// Component types whose profiles a standalone product always offers.
constexpr std::string_view kStandaloneSettingsTypes[] = {"trusted_zone_task", "appman"};
// Offered in the standalone modes that keep the management agent (bit 0 or bit 1).
constexpr std::string_view kManagementAgentType = "mc_tm";
constexpr std::uint32_t kManagementAgentModes = 0x3;
// Task types that a standalone product offers.
constexpr std::string_view kStandaloneTaskTypes[] = {
    "modifyinst",      "updater", "xdr_response_task_type_kill_process", "xdr_response_task_type_quarantine_file",
    "pex_server_binding", "xdr_networkisolation_stop", "integrity_check"};
// Task types offered only when the task manager knows them; the first three are compared as
// 16-bit texts.
constexpr std::u16string_view kKnownTaskTypes16[] = {u"modifyinst", u"modifyinst_wubo", u"modifyinst_tafa"};
constexpr std::string_view kKnownTaskTypes8[] = {"wipe", "pex_server_binding"};
constexpr std::string_view kDiskAccountsType = "fde_group_accounts";
constexpr char kDiskAccountsProfile[] = "DiskAccounts";
constexpr std::string_view kBitLockerType = "bitlocker_protection";

// Refers to the text without copying it, so the view must not outlive the string.
std::string_view View(const zul::string8_t& text) { return {text.data(), text.size()}; }

template <std::size_t N>
bool IsOneOf(std::string_view value, const std::string_view (&list)[N]) {
    for (std::string_view entry : list)
        if (entry == value) return true;
    return false;
}

// Only success or failure counts; the value found is dropped. The task manager is checked here
// because other types do not need one.
bool IsKnownTaskType(tessel::cTaskManager* tm, const zul::string8_t& type) {
    ZUL_CHECK_AT(source::kFacade, 279, tm != nullptr);
    std::uint64_t value = 0;
    return zul::Succeeded(ts_zul::TesselErrorToZulResult(tm->FindTaskType(type.c_str(), &value)));
}

bool IsSettingsProfileAvailable(const AvailabilityContext& context, const ProfileTreeIndex& tree,
                                const DependentProfile& profile) {
    // An empty name names no profile (the tree's search would take it as "any").
    if (profile.name.empty() || !tree.HasName(profile.name.c_str())) return false;
    const std::uint32_t mode = ReadStandaloneMode(context.serviceLocator);
    if (mode != 0) {
        if (IsOneOf(View(profile.type), kStandaloneSettingsTypes)) return true;
        // Mode 2 gives 2 & 3 = 2, so the type is offered; mode 4 gives 0 and the general check
        // below decides.
        if ((mode & kManagementAgentModes) != 0 && View(profile.type) == kManagementAgentType) return true;
    }
    return IsProfileAvailable(context.serviceLocator, context.tracer, profile);
}

bool IsTaskProfileAvailable(const AvailabilityContext& context, const ProfileTreeIndex& tree,
                            const DependentProfile& profile) {
    const std::uint32_t mode = ReadStandaloneMode(context.serviceLocator);
    // Unlike settings, a task type outside the standalone list gets no second chance from
    // IsProfileAvailable: "wipe" is refused here before the task manager is asked.
    const bool offered = mode != 0 ? IsOneOf(View(profile.type), kStandaloneTaskTypes)
                                   : IsProfileAvailable(context.serviceLocator, context.tracer, profile);
    if (!offered) return false;
    // Depends on a profile name in the tree, not on the type, so it must come before the type
    // lookup at the end.
    if (View(profile.type) == kDiskAccountsType) return tree.HasName(kDiskAccountsProfile);

    const zul::string16_t wide = Utf8ToUtf16(profile.type);
    const std::u16string_view wideView(wide.data(), wide.size());
    bool known = IsOneOf(View(profile.type), kKnownTaskTypes8);
    for (std::u16string_view entry : kKnownTaskTypes16) known = known || entry == wideView;
    // The task manager's answer is final for these types; the tree is not searched.
    if (known) return IsKnownTaskType(context.taskManager, profile.type);

    if (View(profile.type) == kBitLockerType) return IsFeatureInstalled(context.serviceLocator, kBitLockerFeatureName);
    // The remaining types need a profile of their type in the tree: "updater" in a standalone mode
    // passes the list above and is then decided here.
    return tree.HasType(View(profile.type));
}

}  // namespace

void MarkAvailableProfiles(const AvailabilityContext& context, const ProfileTreeIndex& tree,
                           std::span<DependentProfile> profiles, SettingsType type) {
    switch (type) {
        case SettingsType::Local:
        case SettingsType::Policy:
        case SettingsType::WebApi:
        case SettingsType::UI:
        case SettingsType::Console:
            // Marks are written one by one, so if a check throws, the profiles before it keep
            // their new marks.
            for (DependentProfile& profile : profiles) profile.available = IsSettingsProfileAvailable(context, tree, profile);
            return;
        case SettingsType::LocalTask:
        case SettingsType::GroupTask:
            for (DependentProfile& profile : profiles) profile.available = IsTaskProfileAvailable(context, tree, profile);
            return;
    }
    // Reached only by a value outside the enumerators above, as each case returns; the profiles
    // are then untouched.
    ZUL_CHECK_AT(source::kFacade, 294, false) << "Unsupported " << "enum pex_settings_compatibility::SettingsType"
                                              << " value \"" << static_cast<std::uint32_t>(type) << "\"";
}

}  // namespace pex_settings_compatibility
