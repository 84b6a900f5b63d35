/*
 * Serves the profiles of one request as cached, readable records and writes the changed ones back
 * through the task manager. Reading resolves a name to a key, loads the record once into
 * m_profiles and decrypts it; non-const access also lists it in m_touchedProfiles. SaveChanges
 * works through that list, protecting, writing and then dropping each record, so references
 * obtained earlier end there. Copies of the stored state go to m_rollback before each write, and a
 * failed save is undone from them. Policies take a separate route: they are found by component
 * type and travel as policy nodes.
 */
#include "storage/legacy_settings_facade.h"

#include <cstring>
#include <utility>

#include "bridge/compatibility_result.h"
#include "bridge/enum_conversion.h"
#include "bridge/tessel_result.h"
#include "host_contract/ioc_data_service.h"
#include "product/tessel/storage_records.h"
#include "storage/container_profiles_helpers.h"
#include "storage/secure_memory.h"
#include "storage/storage_trace.h"
#include "storage/task_header_writer.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/security_context.h"
#include "zul/text_hash.h"

namespace pex_settings_compatibility {

namespace cu = product::cryptoutils;
using compat_storage::TraceDecimal;
using compat_storage::TraceLine;
using profile_hooks::Mapped;

namespace {

constexpr char kFile[] = "compatibility_layer/sources/lib/legacy_settings_facade";
constexpr char kCtorName[] = "[pex_settings_compatibility::LegacySettingsFacade::LegacySettingsFacade] ";
constexpr char kIndexName[] = "[pex_settings_compatibility::LegacySettingsFacade::operator []] ";
constexpr char kSaveName[] = "[pex_settings_compatibility::LegacySettingsFacade::SaveChanges] ";
constexpr char kSettingsTypeRtti[] = "enum pex_settings_compatibility::SettingsType";
constexpr char kGroupTaskMarker[] = "$ak";

constexpr std::uint32_t kCacheFlags = 0x397;
constexpr std::uint32_t kFetchMask = 0x97;
// Replaces kFetchMask on a record made for a policy that does not exist yet, so the later write
// builds its mask from this value and not from that of the fetch.
constexpr std::uint32_t kNewPolicyMask = 9;
constexpr std::uint32_t kPolicyNodeFlags = 9;
constexpr std::uint32_t kSaveFlags = 0x1000000;
constexpr std::uint32_t kConfigurationKind = 8;

std::uint32_t Underlying(SettingsType t) { return static_cast<std::uint32_t>(t); }

// The text before "$ak" and the decimal id that starts one character after it.
void SplitGroupTaskName(const zul::string8_t& name, zul::string8_t& base, std::uint32_t& id) {
    // For "Scan$ak_12" the marker is at 4, the digits start at 4 + 4 = 8, and the result is "Scan"
    // and 12.
    const std::string_view v(name.data(), name.size());
    const std::size_t at = v.find(kGroupTaskMarker);
    // Without a marker the whole name is the base and the id is 0, which the constructor takes to
    // mean that there is no second name to admit.
    if (at == std::string_view::npos) {
        base = name;
        id = 0;
        return;
    }
    base = zul::string8_t(name.data(), name.data() + at);
    id = 0;
    // Stops at the first character that is not a digit. A name that ends at the marker or right
    // after it leaves the id at 0, and a number beyond 32 bits wraps.
    for (std::size_t i = at + 4; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) id = id * 10 + (v[i] - '0');
}

bool SameBytes(const zul::string8_t& a, const zul::string8_t& b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

zul::string8_t Narrow(const cStringObj& s) {
    zul::string8_t out;
    tessel::ToString8(out, s);
    return out;
}

// Takes the place number from the caller, so the switches share one message and can still be told
// apart.
[[noreturn]] void ThrowUnsupported(SettingsType type, std::int32_t line) {
    throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, line)
        << "Unsupported " << kSettingsTypeRtti << " value \"" << Underlying(type) << "\"";
}

ZUL_SHARED_GATE(LevelMappingGate)

// A settings record taken out of its holder while the rest of the record is assigned, then
// handed to the copy (HandTo); not handed on, it goes back to its holder.
class SettingsHandedOn {
public:
    // Empties the holder's slot, so an Assign of the surrounding record finds no settings to copy.
    // Until HandTo or the destructor runs, this object alone keeps the pointer.
    explicit SettingsHandedOn(cSerObj& holder) : m_holder(holder), m_record(holder.get()) { *holder.slot() = nullptr; }
    // An Assign that fails throws past HandTo; putting the record back lets its holder release it
    // as usual.
    ~SettingsHandedOn() {
        if (m_record) *m_holder.slot() = m_record;
    }
    SettingsHandedOn(const SettingsHandedOn&) = delete;
    SettingsHandedOn& operator=(const SettingsHandedOn&) = delete;

    void HandTo(cSerObj& target) const {
        // Whatever the target held is released first, since overwriting the slot would lose it.
        // Clearing m_record afterwards stops the destructor from giving the same record to two
        // holders.
        target.reset();
        *target.slot() = m_record;
        m_record = nullptr;
    }

private:
    cSerObj& m_holder;
    // Mutable because the guards are declared const and HandTo still has to give the pointer up.
    mutable zul::SerializableObject* m_record;
};

}  // namespace

// Orders names by unsigned bytes with a prefix first, so "Scan" comes before "Scan2" and case
// counts.
bool ProfileNameLess::operator()(const zul::string8_t& a, const zul::string8_t& b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const int order = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

// Hashes exactly the bytes that ProfileNameEqual compares, so equal names have equal hashes.
std::size_t ProfileNameHash::operator()(const zul::string8_t& name) const {
    return static_cast<std::size_t>(zul::HashBytes(name.data(), name.size()));
}

bool ProfileNameEqual::operator()(const zul::string8_t& a, const zul::string8_t& b) const { return SameBytes(a, b); }

// A value outside the enum throws. The constructor calls this for its trace line, so such a value
// already fails construction.
const char* SettingsTypeName(SettingsType type) {
    switch (type) {
        case SettingsType::Local:
            return "Local";
        case SettingsType::Policy:
            return "Policy";
        case SettingsType::LocalTask:
            return "LocalTask";
        case SettingsType::GroupTask:
            return "GroupTask";
        case SettingsType::WebApi:
            return "WebApi";
        case SettingsType::UI:
            return "UI";
        case SettingsType::Console:
            return "Console";
    }
    throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 60)
        << "Failed to match SettingsType: " << Underlying(type);
}

// Translates the facade's level numbers into those of the task manager: 1 becomes 2, 2 becomes 3
// and 3 becomes 1. An unknown level raises the assertion and is then treated like 3. LoadProfile
// does not call this for level 3.
std::uint32_t MapProtectionLevel(std::uint32_t level) {
    switch (level) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 0xFFFFFFFEu;
        default:
            ZUL_ASSERT_SHARED(LevelMappingGate(), false, "false");
            return 1;
    }
}

LegacySettingsFacade::ModifierRef& LegacySettingsFacade::ModifierRef::operator=(ModifierRef&& o) noexcept {
    // Without this test a self-move would release the modifier and then drop the pointer. In a
    // real move the reference changes hands without being counted again.
    if (this != &o) {
        if (p) p->Release();
        p = o.p;
        o.p = nullptr;
    }
    return *this;
}

LegacySettingsFacade::ModifierRef::~ModifierRef() {
    if (p) p->Release();
}

LegacySettingsFacade::LegacySettingsFacade(zul::IServiceLocator* serviceLocator, SettingsType settingsType,
                                           AllowedProfiles allowedProfiles, tessel::cTaskManager* tm,
                                           const std::optional<DependentProfile>& taskProfile,
                                           const std::optional<Task::Header>& taskHeader, std::uint8_t createIfMissing,
                                           std::uint32_t level)
    : m_serviceLocator(serviceLocator),
      m_settingsType(settingsType),
      m_createIfMissing(createIfMissing),
      m_allowedProfiles(std::move(allowedProfiles)),
      m_tm(tm),
      m_taskProfile(taskProfile),
      m_taskHeader(taskHeader),
      m_level(level) {
    ZUL_ASSERT_TEXT(serviceLocator != nullptr, "m_interface");
    if (serviceLocator) {
        // Tracing is optional: a locator that cannot supply a tracer trips the assertion, but the
        // facade is still built.
        try {
            zul::GetInterface(serviceLocator, m_tracer);
        } catch (...) {
            ZUL_ASSERT_TEXT(false, "m_interface");
        }
    }
    // A group task is admitted under two names: "Scan$ak_12" gives the full name and also "Scan",
    // both with the task's type. A name without an id is admitted just once. FindKey relies on
    // these entries.
    if (m_taskProfile) {
        const DependentProfile task(m_taskProfile->name, m_taskProfile->type, true);
        m_allowedProfiles.emplace(task.name, task);
        zul::string8_t base;
        std::uint32_t id = 0;
        SplitGroupTaskName(m_taskProfile->name, base, id);
        if (id != 0) m_allowedProfiles.emplace(base, DependentProfile(base, m_taskProfile->type, true));
    }
    m_configurationModifiers.max_load_factor(1.0f);
    m_configurationModifiers.rehash(8);
    zul::GetInterface(serviceLocator, m_encryptor);
    // FindKey replaces names with that of the task profile, so the two task types cannot work
    // without one.
    if ((m_settingsType == SettingsType::LocalTask || m_settingsType == SettingsType::GroupTask) && !m_taskProfile)
        throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 150);
    // Only the UI type asks for this service, and it is mandatory there; for the other types
    // HookContext passes null.
    if (m_settingsType == SettingsType::UI) {
        const zul::result_t rc = serviceLocator->GetInterface(IUiDataProtector::kIid, 0, m_uiDataProtector.put());
        ZUL_CHECK_RESULT_AT(kFile, 153, rc);
        // A locator that answers success without a service would leave the hooks a null one.
        ZUL_CHECK_AT(kFile, 154, m_uiDataProtector.get() != nullptr);
    }
    TraceLine(GetTracer(), zul::trace_level::kCall, kCtorName, "type: ", SettingsTypeName(m_settingsType));
}

// Delegates with no task profile, so LocalTask and GroupTask are refused by the constructor above.
// The kept set is shared and not copied, and FindAdmitted consults it before m_allowedProfiles.
LegacySettingsFacade::LegacySettingsFacade(zul::IServiceLocator* serviceLocator, SettingsType settingsType,
                                           std::shared_ptr<const KeptProfileSet> kept, tessel::cTaskManager* tm,
                                           std::uint8_t createIfMissing, std::uint32_t level)
    : LegacySettingsFacade(serviceLocator, settingsType, AllowedProfiles(), tm, std::nullopt, std::nullopt,
                           createIfMissing, level) {
    ZUL_CHECK_AT(kFile, 151, kept != nullptr);
    m_keptProfiles = std::move(kept);
}

// The touched list goes first because it holds plain pointers into m_profiles.
LegacySettingsFacade::~LegacySettingsFacade() {
    // Cached records hold readable passwords: they are cleared before the records go back.
    m_touchedProfiles.clear();
    for (auto& [name, record] : m_profiles)
        if (record) ClearSensitiveFields(*record);
    m_profiles.clear();
    for (auto& [name, record] : m_stored)
        if (record) ClearSensitiveFields(*record);
    m_stored.clear();
    m_storedPolicies.clear();
    m_preserved.clear();
}

// Called from the destructor and from the cleanup after a failed load, where a second exception
// must not escape, hence noexcept. The mail password is wiped separately when the settings are
// ProductSettings; the transform then clears the fields it reaches in the whole record.
void LegacySettingsFacade::ClearSensitiveFields(cTmProfile& record) const noexcept {
    try {
        if (zul::SerializableObject* settings = record.m_data.settings()) {
            if (auto* product = tessel::RecordCast<ProductSettings>(settings))
                cu::WipeAndClear(product->m_strMailPassword);
        }
        cu::detail::TransformRecord(nullptr, *record.object(), cu::TransformType::Clear,
                                    cu::detail::MakeClearFunction());
    } catch (...) {
        // Nothing more can be done for a record that cannot be walked.
    }
}

// Asks the task manager directly, without looking at the cache or the admitted names. Only "not
// found" gives false; other failures throw, so a broken lookup is not mistaken for a missing
// profile.
bool LegacySettingsFacade::HasProfile(const zul::string8_t& profileName) const {
    ZUL_CHECK_AT(kFile, 170, m_tm != nullptr);
    cTmProfile scratch(0);
    const zul::result_t rc = Mapped(m_tm->GetProfileInfo(profileName.c_str(), scratch.object()));
    if (rc == zul::eNotFound) return false;
    ZUL_CHECK_RESULT_AT(kFile, 175, rc);
    return true;
}

// Turns the name asked for into the one used for the cache and the task manager. For a task
// "Scan$ak_12", asking for "Scan" finds an entry of the task's type, so the key becomes
// "Scan$ak_12" and both names lead to one cached record. Profiles of other types keep their name.
DependentProfile LegacySettingsFacade::FindKey(const zul::string8_t& profileName) const {
    DependentProfile key = FindAdmitted(profileName);
    if (m_settingsType == SettingsType::LocalTask || m_settingsType == SettingsType::GroupTask) {
        if (!m_taskProfile) throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 194);
        if (SameBytes(key.type, m_taskProfile->type)) key.name = m_taskProfile->name;
    }
    return key;
}

DependentProfile LegacySettingsFacade::FindAdmitted(const zul::string8_t& profileName) const {
    if (m_keptProfiles) {
        if (const KeptProfile* kept = m_keptProfiles->Find(std::string_view(profileName.data(), profileName.size())))
            return DependentProfile(profileName, zul::string8_t(kept->type.data(), kept->type.data() + kept->type.size()),
                                    kept->required);
    }
    const auto it = m_allowedProfiles.find(profileName);
    // A name that was not admitted fails here, before the task manager is asked for it.
    if (it == m_allowedProfiles.end()) throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 190);
    return it->second;
}

cu::PreservedSensitiveData& LegacySettingsFacade::PreservedFor(const cTmProfile& record) const {
    // Kept under the cache key, which SaveChanges and a failed load erase; the record's own name
    // may differ from it (a task profile, a policy).
    for (const auto& [key, cached] : m_profiles)
        if (cached.get() == &record) return PreservedFor(key);
    return PreservedFor(Narrow(record.m_base.m_name));
}

// Creates the entry on first use. The data sits behind a unique_ptr, so a returned reference stays
// valid while other names are added, until this name is erased.
cu::PreservedSensitiveData& LegacySettingsFacade::PreservedFor(const zul::string8_t& name) const {
    auto& slot = m_preserved[name];
    if (!slot) slot = std::make_unique<cu::PreservedSensitiveData>();
    return *slot;
}

// Fills a record that operator[] has just put in the cache. Failures are thrown with the record
// half filled; the caller then removes it.
void LegacySettingsFacade::LoadProfile(const DependentProfile& key, cTmProfile& record) const {
    ZUL_CHECK_AT(kFile, 210, m_tm != nullptr);
    const char* name = key.name.c_str();
    switch (m_settingsType) {
        case SettingsType::Local:
        case SettingsType::LocalTask:
        case SettingsType::GroupTask:
        case SettingsType::WebApi:
        case SettingsType::Console:
            record.m_requestFlags = 0;
            record.m_data.m_mask = kFetchMask;
            ZUL_CHECK_RESULT_AT(kFile, 220, Mapped(m_tm->GetProfileInfo(name, record.object())));
            // Copied before the load hook and the decryption run, so the copy for a rollback has
            // the passwords in the form in which they are stored.
            KeepStored(key.name, record);
            return;
        case SettingsType::UI: {
            record.m_requestFlags = 0;
            record.m_data.m_mask = kFetchMask;
            TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "m_tm->GetProfileInfo for ", key.name);
            ZUL_CHECK_RESULT_AT(kFile, 227, Mapped(m_tm->GetProfileInfo(name, record.object())));
            // Also has to come before the level's settings are fetched into the record: a rollback
            // needs the stored profile, not the level's data.
            KeepStored(key.name, record);
            // Level 3 keeps the settings just fetched. For other levels a second call fills the
            // same data; m_level 1, for example, asks for level 2.
            if (m_level != 3) {
                const std::uint32_t level = MapProtectionLevel(m_level);
                TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "tm->GetSettingsByLevel for ", key.name,
                          " tessel level=", TraceDecimal{level});
                const zul::result_t rc = Mapped(m_tm->GetSettingsByLevel(name, level, 0, record.m_data.object()));
                if (zul::Failed(rc))
                    throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 234, rc)
                        << kIndexName << "GetSettingsByLevel failed for " << name;
            }
            return;
        }
        case SettingsType::Policy: {
            // A policy is looked up by its component type with a null name, so the node must carry
            // the type before the call.
            cTmRecordNode policy;
            policy.m_data.m_mask = kPolicyNodeFlags;
            ZUL_CHECK_RESULT_AT(kFile, 241, Mapped(policy.m_componentType.assign(key.type.c_str(), tessel::cCP_ANSI)));
            const zul::result_t rc = Mapped(m_tm->GetProfileInfo(nullptr, policy.object()));
            if (rc == zul::eNotFound) {
                // Storage that may not create profiles reports a missing policy by a code of its
                // own, not as a plain "not found".
                if (!m_createIfMissing) {
                    ZUL_CHECK_RESULT_AT(kFile, 246, pex_settings_compatibility::eCompatibilitySpecificNotFound);
                }
                TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "new policy ", key.name);
                record.m_requestFlags = 0;
                record.m_data.m_mask = kFetchMask;
                // A new policy starts from the data of the existing profile of that name. The
                // flags used for this fetch are replaced below, so they do not end up in the
                // write.
                ZUL_CHECK_RESULT_AT(kFile, 251, Mapped(m_tm->GetProfileInfo(name, record.object())));
                // The null entry records that no policy existed, which differs from having no
                // entry at all.
                KeepStoredPolicy(key.name, nullptr);
                record.m_requestFlags = 0;
                record.m_data.m_mask = kNewPolicyMask;
                return;
            }
            ZUL_CHECK_RESULT_AT(kFile, 256, rc);
            // Must precede the hand-over below, which takes the settings record out of the node; a
            // later copy would lack it. The passwords are also still protected at this point.
            KeepStoredPolicy(key.name, &policy);
            cTmProfile temporary(policy.m_data.m_mask);
            ZUL_CHECK_RESULT_AT(kFile, 258,
                                Mapped(temporary.m_base.m_componentType.assign(policy.m_componentType, 0, tessel::cSTRING_WHOLE)));
            ZUL_CHECK_RESULT_AT(kFile, 259,
                                Mapped(temporary.m_base.m_name.assign(policy.m_name, 0, tessel::cSTRING_WHOLE)));
            // The settings record is handed on, not copied: the policy node and the temporary
            // go when this returns, so each copy would only be destroyed again.
            {
                const SettingsHandedOn aside(policy.m_data.m_settings);
                ZUL_CHECK_RESULT_AT(kFile, 260, Mapped(temporary.m_data.Assign(*policy.object())));
                aside.HandTo(temporary.m_data.m_settings);
            }
            {
                const SettingsHandedOn aside(temporary.m_data.m_settings);
                ZUL_CHECK_RESULT_AT(kFile, 261, Mapped(record.Assign(temporary)));
                aside.HandTo(record.m_data.m_settings);
            }
            ZUL_CHECK_RESULT_AT(kFile, 262,
                                cu::DecryptStrictSensitiveData(GetServiceLocator(), *record.object(), m_encryptor.raw(),
                                                               &PreservedFor(key.name)));
            TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "existing policy ", key.name);
            return;
        }
    }
    // The cases above all return, so only a value outside the enum gets here.
    ThrowUnsupported(m_settingsType, 268);
}

const cTmProfile& LegacySettingsFacade::operator[](const zul::string8_t& profileName) const {
    const DependentProfile key = FindKey(profileName);
    TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "begin. Profile name ", key.name,
              ", type: ", SettingsTypeName(m_settingsType));
    const auto found = m_profiles.find(key.name);
    // Later accesses get the same record, including changes not yet saved.
    if (found != m_profiles.end()) return *found->second;

    // Inserted before it is loaded because the load hook may ask for preserved data by record, and
    // PreservedFor finds the key by searching this map.
    auto inserted = m_profiles.emplace(key.name, std::make_unique<cTmProfile>(kCacheFlags)).first;
    try {
        LoadProfile(key, *inserted->second);
        CustomizeProfileOnLoad(*inserted->second);
        if (m_encryptor) {
            // The account a task runs under keeps its password protected whatever the profile's
            // type; the converters read it in clear.
            ZUL_CHECK_RESULT_AT(kFile, 287,
                                cu::detail::TransformTaskAccount(GetServiceLocator(), inserted->second->m_data,
                                                                 cu::TransformType::Decrypt,
                                                                 cu::detail::MakeDecryptFunction(m_encryptor.raw()),
                                                                 &PreservedFor(key.name)));
        }
        // Comes last, when the hook and the account decryption are done, so it sees the values
        // that are handed out.
        cu::NoteLoadedSensitiveData(*inserted->second->object(), m_encryptor.raw(), PreservedFor(key.name));
    } catch (...) {
        // A profile that did not load is not kept: the next access loads it again.
        ClearSensitiveFields(*inserted->second);
        // What was filed under this key while loading goes too; leftovers would otherwise be
        // paired with the record of the next attempt.
        m_preserved.erase(key.name);
        m_stored.erase(key.name);
        m_storedPolicies.erase(key.name);
        m_profiles.erase(inserted);
        throw;
    }
    TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "end. Profile name ", key.name);
    return *inserted->second;
}

cTmProfile& LegacySettingsFacade::operator[](const zul::string8_t& profileName) {
    // The cast to the const interface selects the reading overload, so both kinds of access share
    // one cache and one way of loading.
    const ISettingsStorage& reading = *this;
    cTmProfile& record = const_cast<cTmProfile&>(reading[profileName]);
    if (m_tm) {
        bool known = false;
        // A record may be listed just once: SaveTouchedProfiles destroys it after its write, and a
        // second entry would then point at freed memory.
        for (cTmProfile* p : m_touchedProfiles) known = known || p == &record;
        if (!known) {
            // Noted before the record counts as touched: an entry that cannot be noted fails the
            // access, before the converter can write it.
            if (IsIocScanType(Narrow(record.m_base.m_componentType))) NoteIocData(record);
            m_touchedProfiles.push_back(&record);
        }
    }
    return record;
}

// Reads what the service holds under the profile's name and gives it to m_rollback. This happens
// at access time and not at save time, because a converter may write to the service before
// SaveChanges is called.
void LegacySettingsFacade::NoteIocData(const cTmProfile& record) {
    ZUL_CHECK_AT(kFile, 309, GetServiceLocator() != nullptr);
    zul::interface_ptr_t<IIocDataService> service;
    const zul::result_t found = GetServiceLocator()->GetInterface(IIocDataService::kIid, 0, service.put());
    // A host without the service holds no data to put back, and no converter can write any.
    if (found == zul::eNotFound) return;
    ZUL_CHECK_RESULT_AT(kFile, 310, found);
    ZUL_CHECK_AT(kFile, 311, service.raw() != nullptr);
    // The name as the converter hands it to the service.
    const char16_t* first = record.m_base.m_name.c_str();
    const zul::string16_t name(first, first + record.m_base.m_name.length());
    zul::blob_t data;
    ZUL_CHECK_RESULT_AT(kFile, 312, service.raw()->GetIocData(name.c_str(), data));
    m_rollback.NoteIocData(*service.raw(), name, Narrow(record.m_base.m_name), std::move(data));
}

// For a request that ends without saving: data noted on access may have to be put back even though
// no profile was written. After a successful SaveChanges the rollback has been cleared.
void LegacySettingsFacade::RollBackUnsaved() noexcept {
    if (m_tm && !m_rollback.Empty()) m_rollback.RollBack(*m_tm, GetTracer());
}

void LegacySettingsFacade::SetConfigurationModifier(const zul::string8_t& profileName,
                                                    IConfigurationModifier* modifier) {
    // A later modifier for the same name replaces the earlier one. It takes effect in
    // SaveTouchedProfiles, once the profiles are written.
    m_configurationModifiers[profileName] = ModifierRef(modifier);
}

// Gives "Scan" for a task profile "Scan$ak_12"; a name without the marker comes back whole.
zul::string8_t LegacySettingsFacade::GetTaskProfileName() const {
    if (!m_taskProfile) throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 300);
    zul::string8_t base;
    std::uint32_t id = 0;
    SplitGroupTaskName(m_taskProfile->name, base, id);
    return base;
}

// The callback captures this facade, so a context must not outlive it. Load hooks get a null
// rollback; only the save path passes one.
profile_hooks::ProfileHookContext LegacySettingsFacade::HookContext(SaveRollback* rollback) const {
    return {GetServiceLocator(),
            GetTracer(),
            m_settingsType,
            m_tm,
            m_encryptor.raw(),
            m_uiDataProtector ? m_uiDataProtector.raw() : nullptr,
            [this](const cTmProfile& profile) -> cu::PreservedSensitiveData& { return PreservedFor(profile); },
            rollback};
}

void LegacySettingsFacade::CustomizeProfileOnLoad(cTmProfile& profile) const {
    TraceLine(GetTracer(), zul::trace_level::kCall, profile_hooks::kLoadHookName,
              "sType: ", compat_storage::TraceName{profile.m_base.m_componentType},
              ", type: ", SettingsTypeName(m_settingsType));
    const zul::string8_t name = Narrow(profile.m_base.m_name);
    const profile_hooks::ProfileTypeHooks* hooks = profile_hooks::FindProfileTypeHooks(profile);
    // A type without a load hook leaves the record as LoadProfile filled it.
    if (hooks && hooks->onLoad) hooks->onLoad(HookContext(), profile, name);
}

// Runs the load hook on a record outside the normal load, but only for types that set onLevelData
// and only when there are settings to work on. The task account is decrypted whatever the type.
// Without an encryptor the record stays as it is.
void LegacySettingsFacade::RevealLevelSecrets(cTmProfile& profile) const {
    if (!m_encryptor) return;
    const profile_hooks::ProfileTypeHooks* hooks = profile_hooks::FindProfileTypeHooks(profile);
    if (hooks && hooks->onLoad && hooks->onLevelData && profile.m_data.settings())
        hooks->onLoad(HookContext(), profile, Narrow(profile.m_base.m_name));
    ZUL_CHECK_RESULT_AT(kFile, 480,
                        cu::detail::TransformTaskAccount(GetServiceLocator(), profile.m_data, cu::TransformType::Decrypt,
                                                         cu::detail::MakeDecryptFunction(m_encryptor.raw()),
                                                         &PreservedFor(profile)));
}

void LegacySettingsFacade::CustomizeProfileOnSave(cTmProfile& profile, SaveRollback& rollback) {
    // Drops a client's impersonation for the rest of the method, so the hook and the encryption
    // run under the process's own identity.
    zul::system::RevertToSelfScope asProcess;
    const zul::string8_t name = Narrow(profile.m_base.m_name);
    cu::PreservedSensitiveData& preserved = PreservedFor(profile);
    const profile_hooks::ProfileTypeHooks* hooks = profile_hooks::FindProfileTypeHooks(profile);
    // The hook works on the readable record, so it must run before the encryption below. Both
    // receive the same preserved data.
    if (hooks && hooks->onSave) hooks->onSave(HookContext(&rollback), profile, name, preserved);
    ZUL_CHECK_RESULT_AT(
        kFile, 490,
        cu::EncryptStrictSensitiveData(GetServiceLocator(), *profile.object(), m_encryptor.raw(), &preserved));
}

// Saving.

void LegacySettingsFacade::KeepStored(const zul::string8_t& key, const cTmProfile& record) const {
    // A storage that may not create profiles serves reads; should it save after all, what the
    // write overwrites is fetched then (NoteStored).
    if (!m_createIfMissing) return;
    // Built completely before the slot is touched, so a failed Assign leaves an earlier copy in
    // place. That copy is cleared before it is replaced.
    auto copy = std::make_unique<cTmProfile>(0);
    ZUL_CHECK_RESULT_AT(kFile, 221, Mapped(copy->Assign(record)));
    auto& slot = m_stored[key];
    if (slot) ClearSensitiveFields(*slot);
    slot = std::move(copy);
}

void LegacySettingsFacade::KeepStoredPolicy(const zul::string8_t& key, const cTmRecordNode* policy) const {
    if (!m_createIfMissing) return;
    std::unique_ptr<cTmRecordNode> copy;
    if (policy) {
        copy = std::make_unique<cTmRecordNode>();
        ZUL_CHECK_RESULT_AT(kFile, 257, Mapped(copy->Assign(*policy)));
    }
    // A null policy is stored as well: the entry then says that there was nothing to restore.
    m_storedPolicies[key] = std::move(copy);
}

// Fetches the stored state late, for storage that kept no copy while loading. It has to run before
// WriteProfile, or it would read back the new data.
void LegacySettingsFacade::FetchStored(const zul::string8_t& key) {
    // The key may be the full name of a task profile; the constructor admitted that name too, so
    // the lookup succeeds.
    const DependentProfile profile = FindKey(key);
    if (m_settingsType == SettingsType::Policy) {
        auto policy = std::make_unique<cTmRecordNode>();
        policy->m_data.m_mask = kPolicyNodeFlags;
        ZUL_CHECK_RESULT_AT(kFile, 241, Mapped(policy->m_componentType.assign(profile.type.c_str(), tessel::cCP_ANSI)));
        const zul::result_t rc = Mapped(m_tm->GetProfileInfo(nullptr, policy->object()));
        // No policy is a valid answer and becomes a null entry; other failures stop the save
        // before anything is overwritten.
        if (rc == zul::eNotFound) policy.reset();
        else ZUL_CHECK_RESULT_AT(kFile, 256, rc);
        m_storedPolicies[key] = std::move(policy);
        return;
    }
    auto copy = std::make_unique<cTmProfile>(0);
    copy->m_data.m_mask = kFetchMask;
    ZUL_CHECK_RESULT_AT(kFile, 220, Mapped(m_tm->GetProfileInfo(profile.name.c_str(), copy->object())));
    m_stored[key] = std::move(copy);
}

// Moves the stored state of one cached profile into the rollback, where it is needed once the
// write begins.
void LegacySettingsFacade::NoteStored(const zul::string8_t& key, SaveRollback& rollback) {
    const bool kept = m_settingsType == SettingsType::Policy ? m_storedPolicies.count(key) != 0 : m_stored.count(key) != 0;
    // Storage that may create profiles must have kept its copy on load, so for it a missing entry
    // fails the checks below instead of being fetched.
    if (!kept && !m_createIfMissing) FetchStored(key);
    if (m_settingsType == SettingsType::Policy) {
        const auto found = m_storedPolicies.find(key);
        // Only presence is required, since a null policy is meaningful. A profile must have an
        // actual record.
        ZUL_CHECK_AT(kFile, 505, found != m_storedPolicies.end());
        rollback.NotePolicy(key, std::move(found->second));
        m_storedPolicies.erase(found);
        return;
    }
    const auto found = m_stored.find(key);
    ZUL_CHECK_AT(kFile, 506, found != m_stored.end() && found->second != nullptr);
    // Taken before the record is moved away. The profile is noted under its own name, the one
    // WriteProfile uses, while a policy is noted under its key.
    const zul::string8_t name = Narrow(found->second->m_base.m_name);
    rollback.NoteProfile(name, std::move(found->second));
    m_stored.erase(found);
}

void LegacySettingsFacade::WriteProfile(cTmProfile& record, const zul::string8_t& name, SaveRollback& rollback) {
    switch (m_settingsType) {
        case SettingsType::Policy: {
            // The policy goes out as a separate node with a null profile name, because the task
            // manager finds it by component type.
            cTmRecordNode policy;
            policy.m_data.m_mask = record.m_data.m_mask | record.m_requestFlags;
            ZUL_CHECK_RESULT_AT(kFile, 510,
                                Mapped(policy.m_componentType.assign(record.m_base.m_componentType, 0, tessel::cSTRING_WHOLE)));
            ZUL_CHECK_RESULT_AT(kFile, 511,
                                Mapped(policy.m_name.assign(record.m_base.m_name, 0, tessel::cSTRING_WHOLE)));
            ZUL_CHECK_RESULT_AT(kFile, 512, Mapped(policy.m_data.Assign(*record.m_data.object())));
            // Told to the rollback before the write, so that it is ready even if the write itself
            // fails.
            ZUL_CHECK_RESULT_AT(kFile, 514, Mapped(rollback.UseTypeOfPolicyWrite(policy.m_componentType)));
            ZUL_CHECK_RESULT_AT(kFile, 513, Mapped(m_tm->SetProfileInfo(nullptr, policy.object(), 0, kSaveFlags)));
            return;
        }
        case SettingsType::GroupTask:
        case SettingsType::WebApi:
            rollback.UseMasksOfWrite(record.m_data.m_mask, record.m_requestFlags);
            ZUL_CHECK_RESULT_AT(kFile, 518, Mapped(m_tm->SetProfileInfo(name.c_str(), record.object(), 0, kSaveFlags)));
            return;
        case SettingsType::Local:
        case SettingsType::LocalTask:
        case SettingsType::UI:
        case SettingsType::Console: {
            // Both flag fields are merged and split again: mask 0x97 with request flags 0x100
            // gives f = 0x197, so the mask becomes 0x1B7 and the request flags 0x100. The rollback
            // gets these final values.
            const std::uint32_t f = record.m_data.m_mask | record.m_requestFlags;
            record.m_data.m_mask = f | 0x20;
            record.m_requestFlags = f & 0x300;
            rollback.UseMasksOfWrite(record.m_data.m_mask, record.m_requestFlags);
            // Must come before the profile is written. The helper acts on a child that the task
            // manager still reports as not enabled; after the write the child would read 1 and its
            // container would be left alone.
            if (record.m_data.m_enabled != 0)
                trunel_common::container_profile_helpers::EnableContainerProfilesIfNecessary(
                    m_tm, name.c_str(), GetTracer(),
                    [&rollback](const char* container, std::uint32_t previous) {
                        rollback.NoteEnabled(container, previous);
                    });
            ZUL_CHECK_RESULT_AT(kFile, 529, Mapped(m_tm->SetProfileInfo(name.c_str(), record.object(), 0, kSaveFlags)));
            return;
        }
    }
    ThrowUnsupported(m_settingsType, 533);
}

void LegacySettingsFacade::SaveChanges() {
    ZUL_CHECK_AT(kFile, 540, m_tm != nullptr);
    TraceLine(GetTracer(), zul::trace_level::kCall, kSaveName, "begin. type ",
              TraceDecimal{Underlying(m_settingsType)});
    // A save that fails at any step leaves the task manager, and what the apply wrote beside
    // it, as the request found them.
    try {
        SaveTouchedProfiles(m_rollback);
    } catch (...) {
        // Covers the profiles written so far and the data noted when records were accessed. The
        // original exception continues afterwards.
        m_rollback.RollBack(*m_tm, GetTracer());
        throw;
    }
    // Cleared only when the last step has succeeded, so a later RollBackUnsaved does not undo a
    // finished save.
    m_rollback.Clear();
    TraceLine(GetTracer(), zul::trace_level::kCall, kSaveName, "end. ", TraceDecimal{Underlying(m_settingsType)});
}

void LegacySettingsFacade::SaveTouchedProfiles(SaveRollback& rollback) {
    // Takes records from the back, so the one touched last is written first. A record leaves the
    // list only after its write, and one that fails is still listed.
    while (!m_touchedProfiles.empty()) {
        cTmProfile& record = *m_touchedProfiles.back();
        CustomizeProfileOnSave(record, rollback);
        const zul::string8_t name = Narrow(record.m_base.m_name);
        TraceLine(GetTracer(), zul::trace_level::kCall, kSaveName, "profile name ", name, " ",
                  TraceDecimal{Underlying(m_settingsType)});
        // The cache is keyed by the name the profile was asked for; the record's own name is the
        // one written. Exactly one entry holds this record.
        for (const auto& [key, cached] : m_profiles)
            if (cached.get() == &record) {
                // Stands before WriteProfile because the stored state may have to be fetched now,
                // while it is still the old one.
                NoteStored(key, rollback);
                break;
            }
        WriteProfile(record, name, rollback);
        std::size_t erased = 0;
        // A written record now holds protected passwords and must not be served again; with it
        // gone, the next access loads a fresh one. The reference to it is dead after this loop.
        for (auto it = m_profiles.begin(); it != m_profiles.end();) {
            if (it->second.get() == &record) {
                // The side entries use the key owned by this map entry, so they are erased before
                // it.
                m_preserved.erase(it->first);
                m_stored.erase(it->first);
                it = m_profiles.erase(it);
                ++erased;
            } else {
                ++it;
            }
        }
        m_touchedProfiles.pop_back();
        // A record is cached under exactly one key; another count would mean that the touched list
        // and the cache disagree.
        ZUL_CHECK_AT(kFile, 560, erased == 1);
    }
    // Waits until all policies are written, since the containers follow the state that their
    // children have under those policies.
    if (m_settingsType == SettingsType::Policy)
        trunel_common::container_profile_helpers::EnableContainerProfiles(
            m_tm, GetTracer(),
            [&rollback](const char* container, std::uint32_t previous) { rollback.NoteEnabled(container, previous); });
    {
        // Limits the process identity to the flush; the configuration calls below run as the
        // caller again.
        zul::system::RevertToSelfScope asProcess;
        m_tm->FlushProfiles(nullptr);
    }
    tessel::cProfileConfigurations* configurations = nullptr;
    ZUL_CHECK_RESULT_AT(kFile, 570, Mapped(m_tm->GetProfileConfigurations(&configurations)));
    ZUL_CHECK_AT(kFile, 571, configurations != nullptr);
    // Modifiers are applied after the profiles are written and flushed. A name without a
    // configuration fails the whole save, which SaveChanges then rolls back.
    for (auto& [profileName, modifier] : m_configurationModifiers) {
        tessel::cProfileConfiguration* configuration = nullptr;
        ZUL_CHECK_RESULT_AT(
            kFile, 574,
            static_cast<zul::result_t>(configurations->GetProfileConfiguration(profileName.c_str(), &configuration)));
        ZUL_CHECK_AT(kFile, 576, configuration != nullptr);
        const tessel::tConfigurationRequest request{};
        ZUL_CHECK_RESULT_AT(kFile, 578,
                            static_cast<zul::result_t>(
                                configuration->UpdateConfiguration(&request, kConfigurationKind, modifier.p, nullptr)));
    }
    // Storage records that were not there go last: one stored cannot be taken out again.
    ZUL_CHECK_RESULT_AT(kFile, 580, Mapped(rollback.SavePendingStorageRecords()));
}

// Creating a task.

bool LegacySettingsFacade::EnsureTaskExists(const Task::Header& task) {
    ZUL_CHECK_AT(kFile, 600, m_tm != nullptr);
    {
        cTmProfile scratch(0);
        const zul::result_t rc = Mapped(m_tm->GetProfileInfo(task.name.c_str(), scratch.object()));
        if (zul::Succeeded(rc)) return true;
        // Only "not found" leads on to creation; after another error it would be unclear whether
        // the task exists.
        if (rc != zul::eNotFound) {
            ZUL_CHECK_RESULT_AT(kFile, 605, rc);
        }
    }
    cTmProfile profile(0);
    ZUL_CHECK_RESULT_AT(kFile, 612, Mapped(profile.m_base.m_name.assign(task.name.c_str(), tessel::cCP_EXPORT8)));
    ZUL_CHECK_RESULT_AT(kFile, 613, Mapped(profile.m_base.m_componentType.assign(task.type.c_str(), tessel::cCP_EXPORT8)));
    profile.m_base.m_value76 = task.profileFlagA ? 1 : 0;
    profile.m_base.m_flags = task.profileFlags;
    profile.m_base.m_value80 = task.profileFlagB ? 1 : 0;
    profile.m_base.m_origin = ProductOrigin(task.origin);
    WriteTaskHeader(GetServiceLocator(), task, IsIocScanType(task.type), profile);
    // A new task's account password is stored protected, as every later save keeps it.
    ZUL_CHECK_RESULT_AT(kFile, 620,
                        cu::EncryptStrictSensitiveData(GetServiceLocator(), *profile.object(), m_encryptor.raw()));
    // Set after WriteTaskHeader, so the task starts enabled whatever the header left in this
    // field.
    profile.m_data.m_enabled = 1;
    ZUL_CHECK_RESULT_AT(kFile, 622, Mapped(m_tm->CreateProfile(nullptr, profile.object(), 0, 0)));
    return false;
}

}  // namespace pex_settings_compatibility
