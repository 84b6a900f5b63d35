/*
 * Decides for each dependent profile of a settings kind whether this machine offers it, and writes
 * the answer into the profile's available flag. MarkAvailableProfiles picks the rule by settings
 * type: one for settings and one for tasks. Both rules combine the standalone mode, the host's own
 * availability answer and a search of the product's profile tree; the task rule also asks the task
 * manager and the feature service. The services are looked up anew for every profile and nothing
 * is cached between calls. Failed checks leave as exceptions, except that a failing availability
 * call or task type search simply counts as "no".
 */
#include "module/installed_features.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "bridge/tessel/string.h"
#include "bridge/tessel_result.h"
#include "host_contract/host_service_interfaces.h"
#include "module/source_locations.h"
#include "module/utf8_text.h"
#include "storage/storage_trace.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kAvailabilityTracePrefix[] = "[pex_settings_compatibility::IsProfileAvailable] ";

// Component types whose profiles a standalone product always offers.
constexpr std::string_view kStandaloneSettingsTypes[] = {"trusted_zone_task", "appman"};
// Offered in the standalone modes that keep the management agent (bit 0 or bit 1).
constexpr std::string_view kManagementAgentType = "mc_tm";
// Modes 1, 2 and 3 pass this mask; mode 4 does not, although it is standalone too.
constexpr std::uint32_t kManagementAgentModes = 0x3;
// Task types that a standalone product offers.
constexpr std::string_view kStandaloneTaskTypes[] = {
    "modifyinst",      "updater", "xdr_response_task_type_kill_process", "xdr_response_task_type_quarantine_file",
    "pex_server_binding", "xdr_networkisolation_stop", "integrity_check"};
// Task types offered only when the task manager knows them; the first three are compared as
// 16-bit texts.
constexpr std::u16string_view kKnownTaskTypes16[] = {u"modifyinst", u"modifyinst_wubo", u"modifyinst_tafa"};
// Of all the task types listed here and above, only modifyinst and pex_server_binding are also in
// kStandaloneTaskTypes, so a standalone product never asks the task manager about the others.
constexpr std::string_view kKnownTaskTypes8[] = {"wipe", "pex_server_binding"};
constexpr std::string_view kDiskAccountsType = "fde_group_accounts";
constexpr char kDiskAccountsProfile[] = "DiskAccounts";
constexpr std::string_view kBitLockerType = "bitlocker_protection";
constexpr std::string_view kUpdaterProfile = "Updater";

// The view borrows the string's buffer, so it must not outlive or survive a change of the text.
std::string_view View(const zul::string8_t& text) { return {text.data(), text.size()}; }

template <std::size_t N>
bool IsOneOf(std::string_view value, const std::string_view (&list)[N]) {
    // Whole-string, case-sensitive comparison: "Updater" does not match "updater".
    for (std::string_view entry : list)
        if (entry == value) return true;
    return false;
}

// A service by id; a null pointer handed out with success counts as missing.
template <class I>
zul::result_t LookUp(zul::IServiceLocator* serviceLocator, zul::interface_ptr_t<I>& out) {
    // A null locator is answered with eInvalidArgument instead of being called, so the callers'
    // result checks cover that case as well.
    void** slot = out.put();
    const zul::result_t rc = serviceLocator ? serviceLocator->GetInterface(I::kIid, 0, slot) : zul::eInvalidArgument;
    if (zul::Failed(rc)) {
        out.put();
        return rc;
    }
    // Turning an empty success into a failure lets callers use the pointer right after their
    // result check, with no null test of their own.
    return out ? rc : zul::eNoInterface;
}

// The tree's own searches: by name the root, its children, then the children's subtrees; by
// type breadth first, the root first.
class TreeLookup final : public ProfileLookup {
public:
    explicit TreeLookup(cTmProfileTree& tree) : m_tree(tree) {}
    bool HasName(const char* name) const override { return m_tree.FindProfile(name, 1) != nullptr; }
    bool HasType(std::string_view type) const override {
        // The vector serves as the queue: visited nodes stay in it and next moves on. For a root
        // with children A and B, where A has child C, the visits run root, A, B, C.
        std::vector<cTmProfileTree*> queue{&m_tree};
        zul::string8_t narrow;
        // Walks by index because push_back may reallocate the vector, which would invalidate
        // iterators.
        for (std::size_t next = 0; next < queue.size(); ++next) {
            cTmProfileTree* tree = queue[next];
            tessel::ToString8(narrow, tree->m_profile.m_base.m_componentType);
            if (View(narrow) == type) return true;
            const std::uint32_t count = tree->ChildCount();
            for (std::uint32_t i = 0; i < count; ++i)
                if (cTmProfileTree* child = tree->Child(i)) queue.push_back(child);
        }
        return false;
    }

private:
    cTmProfileTree& m_tree;
};

bool IsKnownTaskType(tessel::cTaskManager* tm, const zul::string8_t& type) {
    // The task manager is required only here, so a context without one works until a profile's
    // type is in one of the known-type lists; then the check throws.
    ZUL_CHECK_AT(source::kFacade, 279, tm != nullptr);
    std::uint64_t value = 0;
    // Only success or failure matters: any error of the search means the type is unknown, and the
    // value found is dropped.
    return zul::Succeeded(ts_zul::TesselErrorToZulResult(tm->FindTaskType(type.c_str(), &value)));
}

bool IsSettingsProfileAvailable(const AvailabilityContext& context, const ProfileLookup& tree,
                                const DependentProfile& profile) {
    // An empty name names no profile (the tree's search would take it as "any").
    if (profile.name.empty() || !tree.HasName(profile.name.c_str())) return false;
    // Standalone mode only adds shortcuts here. With mode 1, "appman" and "mc_tm" are available
    // without asking the host; with mode 4, "mc_tm" falls through to the host's answer, as does
    // every type outside the lists.
    const std::uint32_t mode = ReadStandaloneMode(context.serviceLocator);
    if (mode != 0) {
        if (IsOneOf(View(profile.type), kStandaloneSettingsTypes)) return true;
        if ((mode & kManagementAgentModes) != 0 && View(profile.type) == kManagementAgentType) return true;
    }
    return IsProfileAvailable(context.serviceLocator, context.tracer, profile);
}

bool IsTaskProfileAvailable(const AvailabilityContext& context, const ProfileLookup& tree,
                            const DependentProfile& profile) {
    // For tasks the standalone list replaces the host's answer instead of adding to it: in any
    // nonzero mode a type outside the list, such as "wipe", is refused without asking the host.
    const std::uint32_t mode = ReadStandaloneMode(context.serviceLocator);
    const bool offered = mode != 0 ? IsOneOf(View(profile.type), kStandaloneTaskTypes)
                                   : IsProfileAvailable(context.serviceLocator, context.tracer, profile);
    if (!offered) return false;
    // This type is settled by a profile name in the tree, not by its type, and returns before the
    // text conversion.
    if (View(profile.type) == kDiskAccountsType) return tree.HasName(kDiskAccountsProfile);

    // The conversion throws on a type that is not UTF-8, so such a type ends the whole marking
    // once it has passed the offer test.
    const zul::string16_t wide = Utf8ToUtf16(profile.type);
    const std::u16string_view wideView(wide.data(), wide.size());
    bool known = IsOneOf(View(profile.type), kKnownTaskTypes8);
    for (std::u16string_view entry : kKnownTaskTypes16) known = known || entry == wideView;
    // For a known type the task manager's answer is final; the tree is not searched. A standalone
    // "modifyinst" is therefore offered by the list and can still be refused here.
    if (known) return IsKnownTaskType(context.taskManager, profile.type);

    if (View(profile.type) == kBitLockerType) return IsFeatureInstalled(context.serviceLocator, kBitLockerFeatureName);
    // The remaining types need a tree node of exactly that type. "updater" in standalone mode
    // passes the list, matches none of the special cases and is decided here.
    return tree.HasType(View(profile.type));
}

}  // namespace

std::uint32_t ReadStandaloneMode(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<IStandaloneModeProvider> provider;
    zul::GetInterface(serviceLocator, provider);
    if (!provider) {
        // Handed out as found but null: there is nothing to ask.
        throw zul::GetInterfaceException("component\\zul\\include\\component/zul/rtl/objclient", 103,
                                         IStandaloneModeProvider::kIid, 0, zul::eNoInterface);
    }
    // The mode is returned as the service gave it: callers test it against zero for standalone and
    // also read its bits.
    std::uint32_t mode = 0;
    ZUL_CHECK_RESULT_AT(source::kStandaloneModeHelpers, 20, provider->GetStandaloneMode(&mode));
    return mode;
}

bool IsLightAgentMode(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<ILightAgentMode> service;
    ZUL_CHECK_RESULT_AT(source::kLightAgentHelpers, 34, LookUp(serviceLocator, service));
    bool lightAgent = false;
    ZUL_CHECK_RESULT_AT(source::kLightAgentHelpers, 27, service->IsLightAgentMode(&lightAgent));
    return lightAgent;
}

bool IsFeatureInstalled(zul::IServiceLocator* serviceLocator, const char* featureName) {
    zul::interface_ptr_t<IFeatureInstallation> service;
    ZUL_CHECK_RESULT_AT(source::kFeatureInstallationHelpers, 15, LookUp(serviceLocator, service));
    bool installed = false;
    ZUL_CHECK_RESULT_AT(source::kFeatureInstallationHelpers, 17, service->IsFeatureInstalled(featureName, &installed));
    return installed;
}

bool IsProfileAvailable(zul::IServiceLocator* serviceLocator, zul::ITracer* tracer, const DependentProfile& profile) {
    zul::interface_ptr_t<IProfileAvailability> service;
    ZUL_CHECK_RESULT_AT(source::kFacade, 159, LookUp(serviceLocator, service));
    // Starts as true, so a call that succeeds without writing the flag counts as available; a
    // failing call returns false below whatever the flag holds.
    bool available = true;
    const zul::result_t rc = service->IsProfileAvailable(profile, &available);
    if (zul::Failed(rc)) {
        compat_storage::TraceLine(tracer, zul::trace_level::kException, kAvailabilityTracePrefix,
                                  "availability of profile ", profile.name, " failed, result = ",
                                  compat_storage::TraceResult{rc}, "; taken as not available");
        return false;
    }
    return available;
}

void MarkAvailableProfiles(const AvailabilityContext& context, cTmProfileTree& tree,
                           std::span<DependentProfile> profiles, SettingsType type) {
    // The temporary lookup lives until the call returns, which is long enough because the other
    // overload does not keep it.
    MarkAvailableProfiles(context, TreeLookup(tree), profiles, type);
}

void MarkAvailableProfiles(const AvailabilityContext& context, const ProfileLookup& tree,
                           std::span<DependentProfile> profiles, SettingsType type) {
    switch (type) {
        case SettingsType::Local:
        case SettingsType::Policy:
        case SettingsType::WebApi:
        case SettingsType::UI:
        case SettingsType::Console:
            // An exception stops the loop midway: profiles before the failing one already carry
            // new flags, the failing one and those after it keep their old ones.
            for (DependentProfile& profile : profiles) profile.available = IsSettingsProfileAvailable(context, tree, profile);
            return;
        case SettingsType::LocalTask:
        case SettingsType::GroupTask:
            for (DependentProfile& profile : profiles) profile.available = IsTaskProfileAvailable(context, tree, profile);
            return;
    }
    // Every listed type returns above, so only a value outside those cases gets here, and the
    // constant false makes the check throw.
    ZUL_CHECK_AT(source::kFacade, 294, false) << "Unsupported " << "enum pex_settings_compatibility::SettingsType"
                                              << " value \"" << static_cast<std::uint32_t>(type) << "\"";
}

// Looks at names alone, not at the available flags, so the answer is the same before and after
// marking. An empty list gives false.
bool IsLocalUpdaterKind(std::span<const DependentProfile> profiles) {
    for (const DependentProfile& profile : profiles)
        if (View(profile.name) == kUpdaterProfile) return true;
    return false;
}

}  // namespace pex_settings_compatibility
