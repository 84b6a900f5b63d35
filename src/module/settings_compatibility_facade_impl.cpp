/*
 * Reads, describes and applies settings by kind and deletes policy profiles, working through a
 * settings manager that is asked for per call and the host's task manager. Each interface method
 * here opens a trace scope, works inside a try and turns what is thrown into a result code.
 * GetSettings and ApplySettings first try to prove the one kind supported on its own; when that is
 * undecided, they fall back to ThrowIfSettingsNotSupported. Both then build a storage for the
 * call, and an apply ends with the storage's SaveChanges.
 */
#include "module/settings_compatibility_facade_impl.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "bridge/compatibility_result.h"
#include "bridge/tessel/records.h"
#include "bridge/tessel/types.h"
#include "bridge/tessel_result.h"
#include "manager/settings_by_level.h"
#include "meta/zul_struct_to_json.h"
#include "module/facade_call_context.h"
#include "module/facade_exception_ladder.h"
#include "module/facade_trace.h"
#include "module/host_tracer.h"
#include "module/installed_features.h"
#include "module/source_locations.h"
#include "module/supported_settings.h"
#include "module/supported_settings_filter.h"
#include "module/supported_settings_kind_check.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// The name must be a string literal, because adjacent literals are joined at compile time:
// "GetSettings" gives "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSettings]
// ".
#define PEX_FACADE_PREFIX(name) "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::" name "] "
constexpr char kGetSupportedSettingsPrefix[] = PEX_FACADE_PREFIX("GetSupportedSettings");
constexpr char kGetSupportedSettingsDescriptionPrefix[] = PEX_FACADE_PREFIX("GetSupportedSettingsDescription");
constexpr char kGetSettingsPrefix[] = PEX_FACADE_PREFIX("GetSettings");
constexpr char kGetSettingsInfoPrefix[] = PEX_FACADE_PREFIX("GetSettingsInfo");
constexpr char kApplySettingsPrefix[] = PEX_FACADE_PREFIX("ApplySettings");
constexpr char kDeletePolicyProfilePrefix[] = PEX_FACADE_PREFIX("DeletePolicyProfile");
#undef PEX_FACADE_PREFIX

// The level every call uses unless the settings come from the user interface.
constexpr std::uint32_t kDefaultLevel = 3;
// The kinds whose user-interface applies are written with the level their values match: file,
// mail and web anti-virus, context scan and objects scan.
constexpr std::uint32_t kUiLevelKinds[] = {0x4b741d57u, 0x265f2c1du, 0xda3d6211u, 0x9317f10fu, 0x9ffcb323u};

// What the task manager is handed to delete the policy of a profile type.
constexpr std::uint32_t kPolicyRecordFlags = 0x200008u;
constexpr std::uint32_t kDeletePolicyFlags = 0x1000000u;

constexpr std::uint32_t kSettingsInfoSerid = 0xe89d6c5bu;
constexpr char kToJsonPrefix[] = "meta::helpers::ToJson: ";

std::uint32_t TypeNumber(SettingsType type) { return static_cast<std::uint32_t>(type); }

// A compatibility result in the trace form: "0x", eight digits, " (", its text, ")".
struct TraceCompatibilityResult {
    zul::result_t rc;
};
void TraceWrite(zul::trace_stream_t& s, TraceCompatibilityResult r) {
    // TraceSettingsId is borrowed for its hexadecimal form only; the value written is a result
    // code, not a settings id.
    TraceWrite(s, TraceSettingsId{r.rc});
    const zul::ResultTextView text = GetCompatibilityResultCodeText(r.rc);
    s << " (";
    // A code without a text has a null pointer here and leaves the brackets empty.
    if (text.data) s.write_padded("", 0, text.data, text.length);
    s << ")";
}
using compat_storage::TraceWrite;

}  // namespace

zul::interface_ptr_t<ISettingsCompatibilityFacade> SettingsCompatibilityFacadeImpl::Create(
    zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator,
    zul::interface_ptr_t<ISettingsManagerProvider>&& provider) {
    // Everything that can fail is had before the object exists, so a failure leaves nothing
    // counted behind.
    zul::IServiceLocator* sl = serviceLocator.empty() ? nullptr : serviceLocator.raw();
    // sl is a borrowed pointer taken before serviceLocator is moved from; the reference still held
    // by the parameter keeps the locator alive for these lookups.
    zul::interface_ptr_t<zul::ITracer> tracer = TakeHostTracer(sl);
    tessel::cTaskManager* tm = GetHostTaskManager(sl);
    zul::interface_ptr_t<ILocalizedTextProvider> texts;
    zul::GetInterface(sl, texts);
    return zul::interface_ptr_t<ISettingsCompatibilityFacade>::adopt(new SettingsCompatibilityFacadeImpl(
        std::move(serviceLocator), std::move(tracer), tm, LocalizedNames(std::move(texts)), std::move(provider)));
}

// Takes over the references it is passed. The task manager stays a plain pointer and may be null,
// which is why ReadProfileTree and DeletePolicyProfile check it before use.
SettingsCompatibilityFacadeImpl::SettingsCompatibilityFacadeImpl(
    zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator, zul::interface_ptr_t<zul::ITracer>&& tracer,
    tessel::cTaskManager* tm, LocalizedNames&& localizedNames,
    zul::interface_ptr_t<ISettingsManagerProvider>&& provider)
    : m_serviceLocator(std::move(serviceLocator)),
      m_tracer(std::move(tracer)),
      m_tm(tm),
      m_localizedNames(std::move(localizedNames)),
      m_provider(std::move(provider)) {}

// Members go in reverse: the provider, the localisation service, the tracer, the locator; the
// task manager is the host's.
SettingsCompatibilityFacadeImpl::~SettingsCompatibilityFacadeImpl() = default;

// The manager is handed to the calling method and not kept in a member, because the settings type
// may differ from call to call.
SettingsManagerPtr SettingsCompatibilityFacadeImpl::CreateManager(SettingsType type) const {
    return m_provider->CreateSettingsManager(type);
}

// The line argument is the number a failed check reports, so each caller passes its own: 352 comes
// from GetSupportedSettings and 468 from GetSettingsInfo, which tells the two apart in a trace.
void SettingsCompatibilityFacadeImpl::ReadProfileTree(cTmProfileTree& tree, std::int32_t line) const {
    ZUL_CHECK_AT(source::kFacade, line, m_tm != nullptr);
    ZUL_CHECK_RESULT_AT(source::kFacade, line,
                        ts_zul::TesselErrorToZulResult(m_tm->GetProfileInfo(nullptr, tree.object())));
}

// Both conditions must hold for a search: kind 0x4b741d57 with type UI goes on to
// GetLevelBySettings, while the same kind with LocalTask returns 3 at once, as does a UI apply of
// a kind outside the list.
std::uint32_t SettingsCompatibilityFacadeImpl::ApplyLevel(const zul::anydescrptr_t& settings, SettingsType type) const {
    const std::uint32_t id = settings.GetSerId();
    if (type != SettingsType::UI ||
        std::find(std::begin(kUiLevelKinds), std::end(kUiLevelKinds), id) == std::end(kUiLevelKinds))
        return kDefaultLevel;
    // The level whose preset the values match, or the one an active policy fixes; a failure of
    // the search fails the apply before anything is written.
    const std::uint32_t level = compatibility_layer::GetLevelBySettings(ServiceLocator(), settings, SettingsType::UI);
    // Written only after a search, so a trace without this line means that the default level was
    // used.
    TraceLine(Tracer(), zul::trace_level::kCall, kApplySettingsPrefix, "basedOnLevel: ", TraceDecimal{level});
    return level;
}

// A non-null answer means that the kind was proven supported, and carries the profile set to build
// the storage from. Null means only that nothing was decided, not that the kind is unsupported;
// the caller must then run the full check.
std::shared_ptr<const KeptProfileSet> SettingsCompatibilityFacadeImpl::ProfilesIfKindSupportedAlone(
    SettingsManager& manager, std::uint32_t settingsId, SettingsType type) const {
    if (!KindCheckMayStandAlone(Tracer(), type)) return nullptr;
    try {
        // Untraced: where the check may stand alone, the manager's list would trace nothing.
        const std::shared_ptr<const KeptSupportedProfiles> kept = manager.GetKeptSupportedProfiles();
        // The returned pointer shares ownership of the set, so the set outlives the local kept
        // object.
        if (IsKindSupportedAlone(AvailabilityContext{ServiceLocator(), Tracer(), m_tm}, *kept, settingsId, type))
            return kept->set;
    } catch (...) {
    }
    // Exceptions end up here too. They are swallowed because this check is a shortcut: the
    // caller's full check then decides and reports its own failure.
    return nullptr;
}

// Gives the JSON form of an entry for the trace. A missing descriptor or a failed conversion
// yields an empty text, so an entry that cannot be dumped does not by itself fail the call being
// traced.
zul::string8_t SettingsCompatibilityFacadeImpl::DumpEntry(const SupportedSettingsEntry& entry) const {
    zul::string8_t text;
    try {
        zul::interface_ptr_t<zul::IMetaInfoProvider> meta;
        zul::GetInterface(ServiceLocator(), meta);
        const zul::StructDescriptor* descriptor = nullptr;
        // A lookup that succeeds but leaves the descriptor null counts as a miss as well, since
        // attach needs a real one.
        if (zul::Failed(meta->FindDescriptor(kSettingsInfoSerid, &descriptor)) || !descriptor) {
            TraceLine(Tracer(), kExpectedFailureTraceLevel, kToJsonPrefix,
                      "problem meta for iid:", TraceSettingsId{kSettingsInfoSerid});
            return text;
        }
        zul::anydescrptr_t view;
        // Lent for the dump only: without an allocator the pointer neither copies nor frees it.
        view.attach(const_cast<SupportedSettingsEntry*>(&entry), descriptor, nullptr);
        text = meta::helpers::ToJson(ServiceLocator(), view);
        // Detaches the entry before the view is destroyed. If ToJson throws, this line is skipped
        // and the missing allocator alone keeps the view from freeing the caller's entry.
        view.release();
    } catch (...) {
        zul::TraceCurrentException(Tracer(), kToJsonPrefix);
        TraceLine(Tracer(), kExpectedFailureTraceLevel, kToJsonPrefix,
                  "problem meta for iid:", TraceSettingsId{kSettingsInfoSerid});
    }
    return text;
}

// Starts from the manager's list, keeps what AppendSupportedEntries accepts against the current
// profile tree, then drops the local updater where it does not apply. The result is added to what
// out already holds; out is not cleared first.
zul::result_t SettingsCompatibilityFacadeImpl::GetSupportedSettings(zul::types::vector_t<SupportedSettingsEntry>& out,
                                                                    SettingsType type) {
    // Declared outside the try, here and in the other methods, so that the scope is still open
    // while the catch block traces the failure.
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetSupportedSettingsPrefix,
                                   "type: ", DecimalText(TypeNumber(type)).text);
        std::unique_ptr<cTmProfileTree> tree = std::make_unique<cTmProfileTree>();
        ReadProfileTree(*tree, 352);
        SettingsManagerPtr manager = CreateManager(type);
        zul::types::vector_t<SupportedSettingsEntry> entries = manager->GetSupportedSettings();

        // Built apart and appended at the end, so a failure leaves the caller's list as it was.
        zul::types::vector_t<SupportedSettingsEntry> supported;
        AppendSupportedEntries(AvailabilityContext{ServiceLocator(), Tracer(), m_tm}, *tree, entries, type, supported);
        // The order of the conditions matters: RemoveLocalUpdaterEntry changes the list and must
        // run only for a local task in light agent mode. The trace line follows only when it
        // reports a removal.
        if (type == SettingsType::LocalTask && IsLightAgentMode(ServiceLocator()) && RemoveLocalUpdaterEntry(supported))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetSupportedSettingsPrefix,
                      ": local updater settings removed");

        // The level is tested first because the dump converts every entry. It runs after the
        // removal and so shows the final list: two entries a and b give "[ a,b ]", an empty list
        // gives "[  ]".
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall)) {
            zul::string8_t dump("[ ");
            for (std::size_t i = 0; i < supported.size(); ++i) {
                if (i) dump.append(",");
                dump.append(DumpEntry(supported[i]));
            }
            dump.append(" ]");
            TraceLine(Tracer(), zul::trace_level::kCall, kGetSupportedSettingsPrefix, "settingsInfo: ", dump);
        }
        // Room for all entries is made before the first is moved, so running out of memory here
        // still leaves the caller's list intact. With 2 entries held and 3 supported, 5 are
        // reserved.
        out.reserve(out.size() + supported.size());
        for (SupportedSettingsEntry& entry : supported) out.push_back(std::move(entry));
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), kGetSupportedSettingsPrefix);
    }
}

// Asks the public GetSupportedSettings first, so the kind must pass the same filter. That call
// returns its failure as a code, which the check throws again here. out is written only once the
// description has been found.
zul::result_t SettingsCompatibilityFacadeImpl::GetSupportedSettingsDescription(std::uint32_t settingsId,
                                                                               SettingsType type,
                                                                               zul::string16_t& out) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetSupportedSettingsDescriptionPrefix,
                                   "id: ", HexId(settingsId).text, ", type: ", DecimalText(TypeNumber(type)).text);
        zul::types::vector_t<SupportedSettingsEntry> supported;
        ZUL_CHECK_RESULT_AT(source::kFacade, 408, GetSupportedSettings(supported, type));
        const bool listed = std::any_of(supported.begin(), supported.end(),
                                        [&](const SupportedSettingsEntry& e) { return e.id == settingsId; });
        // A kind outside the filtered list ends here with eNotFound, before a manager is created
        // or a text looked up.
        ZUL_CHECK_RESULT_AT(source::kFacade, 413, listed ? zul::sOk : zul::eNotFound);

        SettingsManagerPtr manager = CreateManager(type);
        zul::interface_ptr_t<ILocalizedTextProvider> texts;
        zul::GetInterface(ServiceLocator(), texts);
        const LocalizedNames describe(std::move(texts));
        // The callback refers to the local describe object and must not be kept beyond this
        // method.
        const SettingsDescriptions descriptions = manager->GetSupportedSettingsDescriptions(
            [&describe](const zul::string16_t& settingsName) { return describe(settingsName); });

        const auto found = descriptions.find(settingsId);
        // A listed kind may still lack a description, so the iterator is checked before it is
        // dereferenced.
        ZUL_CHECK_AT(source::kFacade, 418, found != descriptions.end())
            << kGetSupportedSettingsDescriptionPrefix << "Failed to find description for supported settings";
        // Copied, not moved: descriptions is const, and the trace below reads the same text again.
        out = found->second;
        TraceLine(Tracer(), zul::trace_level::kCall, kGetSupportedSettingsDescriptionPrefix,
                  "description: ", TraceText16{found->second});
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), kGetSupportedSettingsDescriptionPrefix);
    }
}

// Reads the values of one kind. The support check comes before any storage is built, and both
// routes use the default level, since only applies derive a level from the values.
zul::result_t SettingsCompatibilityFacadeImpl::GetSettings(std::uint32_t settingsId, zul::anydescrptr_t& out,
                                                           SettingsType type) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetSettingsPrefix, "id: ", HexId(settingsId).text,
                                   ", type: ", DecimalText(TypeNumber(type)).text);
        SettingsManagerPtr manager = CreateManager(type);
        // On success the kept set replaces both the full check and the collection of dependent
        // profiles from the manager's list.
        std::shared_ptr<const KeptProfileSet> kept = ProfilesIfKindSupportedAlone(*manager, settingsId, type);
        std::unique_ptr<LegacySettingsFacade> storage;
        if (kept) {
            storage = MakeCallStorage(ServiceLocator(), type, std::move(kept), m_tm, false, kDefaultLevel);
        } else {
            compatibility_layer::ThrowIfSettingsNotSupported(settingsId, type, *this);
            storage = MakeCallStorage(ServiceLocator(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                      m_tm, false, kDefaultLevel);
        }
        zul::anydescrptr_t settings = manager->GetSettings(settingsId, *storage);
        // Storage and manager are released before out is assigned, the storage first because it
        // was built from what the manager supplied. A failure up to this point leaves the caller's
        // value unchanged.
        storage.reset();
        manager.reset();
        out = std::move(settings);
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kGetSettingsPrefix,
                                       {eCompatibilitySpecificNotFound, eNotSupportedOrNotInstalled});
    }
}

// Searches the manager's own list without AppendSupportedEntries. The entry is returned with its
// dependent profiles marked for availability, where GetSupportedSettings would pass it through the
// filter.
zul::result_t SettingsCompatibilityFacadeImpl::GetSettingsInfo(std::uint32_t settingsId, SupportedSettingsEntry& out,
                                                               SettingsType type) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetSettingsInfoPrefix, "id: ", HexId(settingsId).text,
                                   ", type: ", DecimalText(TypeNumber(type)).text);
        SettingsManagerPtr manager = CreateManager(type);
        zul::types::vector_t<SupportedSettingsEntry> supported = manager->GetSupportedSettings();
        const auto entry = std::find_if(supported.begin(), supported.end(),
                                        [&](const SupportedSettingsEntry& e) { return e.id == settingsId; });
        // Must precede any use of entry, which is the end iterator for an unknown kind. Such a
        // kind fails with eNotSupportedOrNotInstalled before the profile tree is read.
        ZUL_CHECK_RESULT_AT(source::kFacade, 465, entry != supported.end() ? zul::sOk : eNotSupportedOrNotInstalled)
            << kNotSupportedSettingsMessage << ShortHexId(settingsId).text;

        std::unique_ptr<cTmProfileTree> tree = std::make_unique<cTmProfileTree>();
        ReadProfileTree(*tree, 468);
        // The span looks into the entry's own profile vector, so the marks are set in the entry
        // that is handed out below. It must not be used once the entry has been moved.
        std::span<DependentProfile> profiles(entry->dependentProfiles.data(), entry->dependentProfiles.size());
        MarkAvailableProfiles(AvailabilityContext{ServiceLocator(), Tracer(), m_tm}, *tree, profiles, type);

        out = std::move(*entry);
        // Dumps out, because the list's entry has been moved from by now.
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetSettingsInfoPrefix, "settingsInfo: ", DumpEntry(out));
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), kGetSettingsInfoPrefix);
    }
}

// The steps build on each other: the kind is checked, the level is chosen, the storage is created
// with that level, the manager applies the values to it, and the changes are saved last.
zul::result_t SettingsCompatibilityFacadeImpl::ApplySettings(const zul::anydescrptr_t& settings, SettingsType type) {
    zul::ScopeTracer scope;
    try {
        const std::uint32_t settingsId = settings.GetSerId();
        compat_storage::BeginScope(scope, Tracer(), kApplySettingsPrefix, "id: ", HexId(settingsId).text,
                                   ", type : ", DecimalText(TypeNumber(type)).text);
        // The manager is had first only where the check may be decided without the full list;
        // otherwise the calls keep their order.
        SettingsManagerPtr manager;
        std::shared_ptr<const KeptProfileSet> kept;
        if (KindCheckMayStandAlone(Tracer(), type)) {
            // A failure to get the manager this early does not fail the call. The full check runs
            // instead, and the second CreateManager below reports the failure if it persists.
            try {
                manager = CreateManager(type);
            } catch (...) {
                manager.reset();
            }
            if (manager) kept = ProfilesIfKindSupportedAlone(*manager, settingsId, type);
        }
        // Covers each way of having no set: the kind check may not stand alone, the early manager
        // could not be had, or the kind was not proven supported.
        if (!kept) compatibility_layer::ThrowIfSettingsNotSupported(settingsId, type, *this);
        const std::uint32_t level = ApplyLevel(settings, type);

        if (!manager) manager = CreateManager(type);
        // Only the chosen branch is evaluated, and kept is tested before it is moved from. Without
        // a kept set, the profiles are collected from the manager's list.
        std::unique_ptr<LegacySettingsFacade> storage =
            kept ? MakeCallStorage(ServiceLocator(), type, std::move(kept), m_tm, true, level)
                 : MakeCallStorage(ServiceLocator(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                   m_tm, true, level);
        manager->ApplySettings(settings, *storage);
        // Reached only when the whole apply succeeded: a failed apply writes no profile. A failed
        // save is a failure of the call, not a success with nothing written.
        storage->SaveChanges();
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kApplySettingsPrefix, {eNotSupportedOrNotInstalled});
    }
}

// Identifies the policy to delete by its profile type alone: the record gets no field other than
// the component type before it goes to SetProfileInfo with the delete flags.
zul::result_t SettingsCompatibilityFacadeImpl::DeletePolicyProfile(const zul::string8_t& profileType) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kDeletePolicyProfilePrefix, "Profile type: ", profileType.c_str());
        ZUL_CHECK_AT(source::kFacade, 517, m_tm != nullptr);
        cTmProfile record(kPolicyRecordFlags);
        // Storing the type can fail, and the result is checked so that an incomplete record does
        // not reach the delete call.
        ZUL_CHECK_RESULT_AT(source::kFacade, 517,
                            ts_zul::TesselErrorToZulResult(
                                record.m_base.m_componentType.assign(profileType.c_str(), tessel::cCP_ANSI)));
        // The result is kept in a variable instead of being checked at once, because "not found"
        // is answered differently from the other failures.
        const zul::result_t rc =
            ts_zul::TesselErrorToZulResult(m_tm->SetProfileInfo(nullptr, record.object(), 0, kDeletePolicyFlags));
        if (rc == zul::eNotFound) {
            // Writes by hand a line in the style of a failed check, then returns without throwing.
            // The caller gets eCompatibilitySpecificNotFound in place of the general eNotFound.
            TraceLine(Tracer(), zul::trace_level::kException, source::kFacade, ":", TraceDecimal{518}, "(",
                      "error_codes::eCompatibilitySpecificNotFound", "),(", "ZUL_SUCCEEDED(_result)",
                      ") failed: ", "result = ", TraceCompatibilityResult{eCompatibilitySpecificNotFound},
                      "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::DeletePolicyProfile]  not found ",
                      profileType);
            return eCompatibilitySpecificNotFound;
        }
        // The remaining failures are thrown with the profile type in the message, and the catch
        // block below turns them into the result.
        ZUL_CHECK_RESULT_AT(source::kFacade, 519, rc)
            << kDeletePolicyProfilePrefix << "failed SetProfileInfo(" << profileType.c_str() << ")";
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), kDeletePolicyProfilePrefix);
    }
}

// The task operations (slots 9 to 18) are in facade_task_methods.cpp.

}  // namespace pex_settings_compatibility
