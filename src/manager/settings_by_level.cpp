/*
 * Finds the protection level that compatible settings correspond to, and reads or adjusts settings
 * through a level's preset. The search first asks whether a policy is in force; if so, it looks up
 * the level field of the kind's first profile and the mandatory bit for that field. Without a
 * policy, or when the policy fixes no level, it adjusts the settings to each preset in turn and
 * compares the result with the original. A per-thread guard stops nested searches, and a probe
 * skips levels without stored settings. Adjusting and reading share one helper that builds a
 * manager and a store for a single call.
 */
#include "manager/settings_by_level.h"

#include <cstddef>
#include <cstdio>
#include <ios>
#include <string_view>
#include <vector>

#include "bridge/compatibility_result.h"
#include "bridge/settings_helper.h"
#include "bridge/tessel/records.h"
#include "bridge/tessel_result.h"
#include "host_contract/settings_by_level_policy_state.h"
#include "manager/settings_by_level_reentrance_guard.h"
#include "manager/settings_by_level_support.h"
#include "manager/settings_comparison.h"
#include "manager/settings_manager.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/settings_compatibility_facade.h"
#include "zul/trace.h"

namespace compatibility_layer {

namespace pex = pex_settings_compatibility;

namespace {

constexpr char kSource[] = "compatibility_layer/sources/lib/settings_by_level";
constexpr char kUtilsSource[] = "compatibility_layer/sources/lib/utils";
constexpr char kMethod[] = "compatibility_layer::GetLevelBySettings";
constexpr char kIsPolicyActivePrefix[] = "[compatibility_layer::IsPolicyActive] ";
constexpr std::uint32_t kPolicyInForce = 0;
// Written into the state before the service is asked, so a call that succeeds without storing
// anything does not read as a policy in force.
constexpr std::uint32_t kPolicyStateUnset = 2;
constexpr std::uint32_t kProfileDataRequestMask = 0x97;
constexpr std::uint32_t kNoFieldIndex = 0xffffffffu;
// Tried in this order, and the first match wins: settings that equal both preset 0 and preset 1
// give 0.
constexpr std::uint32_t kPresetLevels[] = {0, 1, 2};

// The task manager's records are described with their members' declared names; the check keeps
// the name and the record's definition together.
constexpr char kLevelFieldName[] = "m_level";
// Walks the descriptor table at compile time. A missing name gives false just as a wrong offset
// does, so renaming or moving the field on one side alone stops the build instead of misdirecting
// the search by name.
constexpr bool RecordDescribesLevelField() {
    for (const zul::FieldDescriptor* f = tessel::descriptors::kFields_cTmProfileData; !f->IsEnd(); ++f) {
        if (f->name && std::string_view(f->name) == kLevelFieldName) return f->offset == offsetof(cTmProfileData, m_level);
    }
    return false;
}
static_assert(RecordDescribesLevelField(), "the level search reads the profile data's level field by its name");

void WritePiece(zul::trace_stream_t& stream, const char* text) { stream << text; }
void WritePiece(zul::trace_stream_t& stream, std::uint32_t value) { stream << std::dec << value; }
void WritePiece(zul::trace_stream_t& stream, const zul::string8_t& text) { stream << text.c_str(); }

// One line at level: the method name, then the pieces.
template <class... Pieces>
void TraceLine(zul::ITracer* tracer, std::uint32_t level, const Pieces&... pieces) {
    // The pieces are formatted only when a record is opened. The arguments themselves are
    // evaluated by the caller either way, so a lookup such as GetStructName runs even when the
    // line is not traced.
    zul::TraceRecord record;
    if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, level)) {
        zul::trace_stream_t stream(open);
        stream << kMethod;
        (WritePiece(stream, pieces), ...);
    }
}

// A result-code failure with the place that raised it.
class NotSupportedException : public zul::ResultCodeException {
public:
    NotSupportedException(const char* file, std::int32_t line, zul::result_t rc)
        : zul::ResultCodeException(file, line, rc, zul::string16_t()) {}
};

// The kind must be among the facade's supported settings of the type (installed and offered).
void ThrowIfKindNotSupported(std::uint32_t serid, pex::SettingsType type, pex::ISettingsCompatibilityFacade& facade) {
    // The list is fetched anew for each check. A failed fetch and a kind that is absent from the
    // list both throw, but with different result codes, so callers can tell them apart.
    zul::types::vector_t<pex::SupportedSettingsEntry> supported;
    ZUL_CHECK_RESULT_AT(kUtilsSource, 18, facade.GetSupportedSettings(supported, type))
        << "compatibility_layer::ThrowIfSettingsNotSupported"
        << " GetSupportedSettings failed";
    for (const pex::SupportedSettingsEntry& entry : supported)
        if (entry.id == serid) return;
    // Eight hexadecimal digits and the terminator fit into the twelve characters; snprintf would
    // cut a longer text rather than overrun.
    char hex[12];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(serid));
    throw NotSupportedException(kUtilsSource, 26, pex::eNotSupportedOrNotInstalled)
        << " Not supported or not installed settings. id = " << hex;
}

zul::interface_ptr_t<pex::ISettingsCompatibilityFacade> TakeFacade(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<pex::ISettingsCompatibilityFacade> facade;
    // The slot address is kept because the failure path must clear whatever the lookup wrote
    // before the throw destroys facade; otherwise its destructor could release a pointer it does
    // not own.
    void** slot = facade.put();
    const zul::result_t rc = serviceLocator->GetInterface(pex::ISettingsCompatibilityFacade::kIid, 0, slot);
    if (zul::Failed(rc)) {
        *slot = nullptr;  // a failed lookup hands out no reference
        throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kSource, 131, rc);
    }
    // A facade handed out as found but null cannot be asked.
    ZUL_CHECK_AT(kSource, 131, !facade.empty());
    return facade;
}

// The level that an active policy fixes for the kind of settings, if it fixes one.
bool PolicyLevel(const LevelSearchContext& context, std::uint32_t& level) {
    // Settings without a descriptor are treated as kind 0, which the support check below rejects
    // unless the facade lists that id.
    const std::uint32_t serid = context.settings.descriptor() ? context.settings.GetSerId() : 0;
    // The kind is checked before the task manager is acquired, so an unsupported kind fails with
    // its own error and no profile is read.
    zul::interface_ptr_t<pex::ISettingsCompatibilityFacade> facade = TakeFacade(context.serviceLocator);
    ThrowIfKindNotSupported(serid, context.type, *facade);
    TraceLine(context.tracer, zul::trace_level::kDetail, " settings structure = ",
              GetStructName(context.serviceLocator, serid));

    // The holder also keeps the provider referenced, so it must stay in scope for as long as tm is
    // used.
    const TaskManagerHolder taskManager = AcquireTaskManager(context.serviceLocator);
    const std::vector<zul::string8_t> profiles = GetDependentProfileNames(*facade, serid, context.type);
    if (profiles.empty()) return false;
    // The kind's first profile speaks for the kind.
    TraceLine(context.tracer, zul::trace_level::kDetail, " dependent profile = ", profiles.front());

    // The task manager fills this record through its object pointer; both the mandatory bits and
    // the level are read from it afterwards.
    cTmProfileData data(kProfileDataRequestMask);
    const zul::result_t rc =
        ts_zul::TesselErrorToZulResult(taskManager.tm->GetProfileInfo(profiles.front().c_str(), data.object()));
    if (zul::Failed(rc)) throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kSource, 160, rc);

    // FindLeafFieldIndex adds to this counter, so it has to start at 0. A record without the field
    // means that the policy fixes no level, which is not an error.
    std::uint32_t index = 0;
    if (!FindLeafFieldIndex(data.object()->GetSerId(), kLevelFieldName, index) || index == kNoFieldIndex) return false;
    // The mandatory bits lie in 32-bit words, one bit for each counted field. Index 37 selects
    // word 1 (37 >> 5) and bit 5 (37 & 31). The & 3 keeps the word number between 0 and 3.
    const std::uint32_t word = data.m_policy.m_mandatory[(index >> 5) & 3];
    if (((word >> (index & 31)) & 1u) == 0) return false;
    // The stored level uses the task manager's numbering, so 3 becomes 2 here. An unknown number
    // becomes kNoMatchingLevel and still counts as the policy's answer: no comparison follows.
    level = CompatibleLevelOf(data.m_level);
    return true;
}

// Whether the task manager keeps the settings of a level for the profiles of the kind that is
// searched. A host that keeps no settings for a level has no preset there that the settings
// could equal, so the search passes the level over instead of failing the caller's apply. Any
// other answer, and a probe that cannot be made, leaves the level to the comparison, which
// fails as it always did.
class LevelSettingsProbe {
public:
    // Must not throw, because a probe that fails may not fail the search. Whatever goes wrong, the
    // profile list ends up empty, and KeepsSettingsOf then answers true for every level.
    explicit LevelSettingsProbe(const LevelSearchContext& context) noexcept {
        try {
            if (!context.settings.descriptor()) return;
            const std::uint32_t serid = context.settings.GetSerId();
            // This manager is needed only to list the kind's profiles and ends with the
            // constructor; the names are stored in the probe for the later questions.
            pex::SettingsManagerPtr manager(
                new pex::SettingsManager(context.serviceLocator, context.type, context.dispatch));
            for (const pex::SupportedSettingsEntry& entry : manager->GetSupportedSettings()) {
                if (entry.id != serid) continue;
                for (const pex::DependentProfile& profile : entry.dependentProfiles) m_profiles.push_back(profile.name);
                break;
            }
            // Without profiles there is nothing to ask, so the task manager is not acquired.
            if (!m_profiles.empty()) m_taskManager = AcquireTaskManager(context.serviceLocator);
        } catch (...) {
            m_profiles.clear();
        }
    }

    // False only when the task manager answers "not found" for a profile's settings of level.
    bool KeepsSettingsOf(std::uint32_t level) const noexcept {
        if (m_taskManager.tm == nullptr) return true;
        try {
            // One profile that is not found is enough to rule the level out. Other error codes are
            // passed over and the next profile is asked; an exception ends the loop and gives
            // true.
            for (const zul::string8_t& name : m_profiles) {
                cTmProfileData data(kProfileDataRequestMask);
                const zul::result_t rc = ts_zul::TesselErrorToZulResult(m_taskManager.tm->GetSettingsByLevel(
                    name.c_str(), pex::MapProtectionLevel(level), 0, data.object()));
                if (rc == zul::eNotFound) return false;
            }
        } catch (...) {
        }
        return true;
    }

private:
    std::vector<zul::string8_t> m_profiles;
    TaskManagerHolder m_taskManager;
};

// Builds everything that one by-level request needs, runs read on it and tears it down again. The
// manager and the store passed to read are gone when this returns, so the callable must not keep
// references to them. The level is split in two: level 6 opens preset 1 without forcing the
// profiles enabled, while level 1 opens the same preset and forces them.
template <class Read>
zul::anydescrptr_t ReadThroughLevelStore(zul::IServiceLocator* serviceLocator, pex::SettingsType type,
                                         std::uint32_t level, const pex::SettingsDispatchTable& dispatch,
                                         const char* method, Read&& read) {
    pex::SettingsManagerPtr manager(new pex::SettingsManager(serviceLocator, type, dispatch));
    // The store is limited to the profiles that this manager's converters list, so the set must
    // come from the same type and dispatch.
    const pex::AllowedProfiles profiles = BuildProfileSet(manager->GetSupportedSettings());
    zul::interface_ptr_t<ITaskManagerProvider> provider;
    zul::GetInterface(serviceLocator, provider);
    ZUL_CHECK_AT(kSource, 201, !provider.empty());
    tessel::cTaskManager* tm = nullptr;
    ZUL_CHECK_RESULT_AT(kSource, 203, provider->GetTaskManager(&tm)) << method;
    // Declared last, so it goes first: the store, the provider, the profile set, the manager.
    const std::unique_ptr<SettingsByLevelAccessor> store = MakeSettingsByLevelAccessor(
        RequestedPresetLevel(level), serviceLocator, type, profiles, tm, ForcesProfilesEnabled(level));
    return read(*manager, *store);
}

}  // namespace

// The checks below throw inside the try block, so a missing service and a failed call end in the
// same traced false.
bool IsPolicyActive(zul::IServiceLocator* serviceLocator) noexcept {
    ZUL_ASSERT_TEXT(serviceLocator != nullptr, "sl");
    try {
        zul::interface_ptr_t<IPolicyState> service;
        zul::GetInterface(serviceLocator, service);
        ZUL_CHECK_AT(kSource, 31, !service.empty());
        std::uint32_t state = kPolicyStateUnset;
        ZUL_CHECK_RESULT_AT(kSource, 34, service->GetPolicyState(&state));
        // Only state 0 counts as in force; any other value means no policy.
        return state == kPolicyInForce;
    } catch (...) {
        zul::TraceCurrentException(serviceLocator, kIsPolicyActivePrefix);
        return false;
    }
}

std::uint32_t GetLevelBySettings(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                                 pex::SettingsType type, const pex::SettingsDispatchTable& dispatch) {
    zul::interface_ptr_t<zul::ITracer> tracer;
    zul::GetInterface(serviceLocator, tracer);
    // The context holds references to settings and dispatch, so it must not outlive this call.
    const LevelSearchContext context{settings, tracer.empty() ? nullptr : tracer.get(), serviceLocator, type,
                                     dispatch};
    if (!IsPolicyActive(serviceLocator)) return FindMatchingLevel(context);

    TraceLine(context.tracer, zul::trace_level::kCall, " policy is active - trying to get level from policy.");
    std::uint32_t level = kNoMatchingLevel;
    if (PolicyLevel(context, level)) return level;
    // Reached when the kind has no profiles, the record has no level field or the level is not
    // mandatory. A failure inside PolicyLevel does not come here; it leaves as an exception.
    return FindMatchingLevel(context);
}

std::uint32_t FindMatchingLevel(const LevelSearchContext& context) {
    // Taken before any manager is built, because adjusting runs converters that may ask for a
    // level again on this thread. If an exception leaves the function, the guard's destructor
    // removes the registration.
    ReentranceGuard guard;
    if (!guard.Entered()) {
        TraceLine(context.tracer, zul::trace_level::kDetail, " Reentrance guard");
        return kNoMatchingLevel;
    }
    ZUL_ASSERT_TEXT(!context.settings.empty(), "settings.IsValid()");

    // Built once for all presets, since the kind's profiles do not depend on the level.
    const LevelSettingsProbe probe(context);
    std::uint32_t answer = kNoMatchingLevel;
    for (const std::uint32_t level : kPresetLevels) {
        TraceLine(context.tracer, zul::trace_level::kDetail, " compare with level ", level);
        if (!probe.KeepsSettingsOf(level)) {
            TraceLine(context.tracer, zul::trace_level::kDetail, " no settings of level ", level);
            continue;
        }
        const zul::anydescrptr_t adjusted =
            AdjustSettingsToLevel(context.serviceLocator, context.type, context.settings, level, context.dispatch);
        // Equality means that applying the preset changed nothing the comparison sees. If level 0
        // has no stored settings, level 1 alters the settings and level 2 leaves them equal, the
        // answer is 2.
        if (meta::helpers::AreSettingsEqual(context.serviceLocator, context.settings, adjusted)) {
            answer = level;
            break;
        }
    }
    TraceLine(context.tracer, zul::trace_level::kDetail, " returning level ", answer);
    // Released explicitly so that a lost registration is thrown to the caller; the destructor
    // could only report it.
    guard.Release();
    return answer;
}

zul::anydescrptr_t AdjustSettingsToLevel(zul::IServiceLocator* serviceLocator, pex::SettingsType type,
                                         const zul::anydescrptr_t& settings, std::uint32_t level,
                                         const pex::SettingsDispatchTable& dispatch) {
    return ReadThroughLevelStore(serviceLocator, type, level, dispatch, "compatibility_layer::AdjustSettingsToLevel",
                                 [&](pex::SettingsManager& manager, SettingsByLevelAccessor& store) {
                                     return manager.AdjustSettingsToLevel(settings, store);
                                 });
}

zul::anydescrptr_t GetSettingsByLevel(zul::IServiceLocator* serviceLocator, zul::types::serid_t serid,
                                      std::uint32_t level, const pex::SettingsDispatchTable& dispatch) {
    // The type is fixed to UI, so the supported list and the store's profiles are those of the
    // user interface whatever type the caller works with.
    return ReadThroughLevelStore(serviceLocator, pex::SettingsType::UI, level, dispatch,
                                 "compatibility_layer::GetSettingsByLevel",
                                 [&](pex::SettingsManager& manager, SettingsByLevelAccessor& store) {
                                     return manager.GetSettings(serid, store);
                                 });
}

std::unique_ptr<SettingsByLevelAccessor> MakeSettingsByLevelAccessor(std::uint32_t level,
                                                                     zul::IServiceLocator* serviceLocator,
                                                                     pex::SettingsType type,
                                                                     const pex::AllowedProfiles& profiles,
                                                                     tessel::cTaskManager* tm, bool forceEnabled) {
    // The constructor takes the level after the task manager, not first as this function does.
    return std::make_unique<SettingsByLevelAccessor>(serviceLocator, type, profiles, tm, level, forceEnabled);
}

}  // namespace compatibility_layer
