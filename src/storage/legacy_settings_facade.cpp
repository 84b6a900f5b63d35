#include "storage/legacy_settings_facade.h"

#include <cstring>

#include "bridge/enum_conversion.h"
#include "bridge/tessel_result.h"
#include "platform/system_time.h"
#include "product/tessel/storage_records.h"
#include "storage/base64.h"
#include "storage/container_profiles_helpers.h"
#include "storage/file_time_text.h"
#include "storage/secure_memory.h"
#include "storage/security_context.h"
#include "storage/storage_trace.h"
#include "storage/task_header_writer.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/text_hash.h"

namespace pex_settings_compatibility {

namespace cu = product::cryptoutils;
using compat_storage::TraceDecimal;
using compat_storage::TraceLine;

namespace {

constexpr char kFile[] = "compatibility_layer/sources/lib/legacy_settings_facade";
constexpr char kCtorName[] = "[pex_settings_compatibility::LegacySettingsFacade::LegacySettingsFacade] ";
constexpr char kIndexName[] = "[pex_settings_compatibility::LegacySettingsFacade::operator []] ";
constexpr char kSaveName[] = "[pex_settings_compatibility::LegacySettingsFacade::SaveChanges] ";
constexpr char kLoadHookName[] = "[pex_settings_compatibility::LegacySettingsFacade::CustomizeProfileOnLoad] ";
constexpr char kWimName[] = "[pex_settings_compatibility::`anonymous-namespace'::CustomizeWimInfoProviderOnSave] ";
constexpr char kSettingsTypeRtti[] = "enum pex_settings_compatibility::SettingsType";
constexpr char kGroupTaskMarker[] = "$ak";
constexpr char kGroupRecordName[] = "GroupUpdateTaskSettings";

constexpr std::uint32_t kCacheFlags = 0x397;
constexpr std::uint32_t kFetchMask = 0x97;
constexpr std::uint32_t kNewPolicyMask = 9;
constexpr std::uint32_t kPolicyNodeFlags = 9;
constexpr std::uint32_t kSaveFlags = 0x1000000;
constexpr std::uint32_t kConfigurationKind = 8;
constexpr std::uint32_t kUpdaterSettingsSlot = 0;  // the u32 at offset 856 of cTmProfile

std::uint32_t Underlying(SettingsType t) { return static_cast<std::uint32_t>(t); }

// The text before "$ak" and the decimal id that starts one character after it.
void SplitGroupTaskName(const zul::string8_t& name, zul::string8_t& base, std::uint32_t& id) {
    const std::string_view v(name.data(), name.size());
    const std::size_t at = v.find(kGroupTaskMarker);
    if (at == std::string_view::npos) {
        base = name;
        id = 0;
        return;
    }
    base = zul::string8_t(name.data(), name.data() + at);
    id = 0;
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

bool IsType(const cTmProfile& profile, const char* type) { return profile.m_base.m_type == type; }

bool UpdaterTakesPart(const cTmProfile& profile) {
    const std::uint32_t flags = profile.m_base.m_flags;
    return !((flags & 0x4) && !(flags & 0x10));
}

[[noreturn]] void ThrowUnsupported(SettingsType type, std::int32_t line) {
    throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, line)
        << "Unsupported " << kSettingsTypeRtti << " value \"" << Underlying(type) << "\"";
}

zul::result_t Mapped(tERROR e) { return ts_zul::TesselErrorToZulResult(e); }

// The characters of a string as a 16-bit copy on the zeroing allocator.
zul::string16_t WideCopy(const cStringObj& s) {
    return zul::string16_t(s.c_str(), s.c_str() + s.length(), cu::ZeroingAllocatorRef());
}

const std::uint8_t* Bytes(const zul::string16_t& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

ZUL_SHARED_GATE(DecryptOnLoadGate)
ZUL_SHARED_GATE(ProxyAlreadyEncryptedGate)
ZUL_SHARED_GATE(WimSettingsGate)
ZUL_SHARED_GATE(LevelMappingGate)

void CustomizeWimInfoProviderOnSave(zul::IServiceLocator* sl, cTmProfile& profile) {
    zul::interface_ptr_t<zul::ITracer> tracer;
    try {
        zul::GetInterface(sl, tracer);
    } catch (...) {
    }
    zul::ITracer* t = tracer ? tracer.raw() : nullptr;
    TraceLine(t, zul::trace_level::kCall, kWimName, "begin.");
    zul::SerializableObject* settings = profile.m_data.settings();
    const bool ok = settings && settings->isBasedOn(product::serid::WimInfoProviderSettings);
    ZUL_ASSERT_SHARED(WimSettingsGate(), ok,
                      "profile.settings() && profile.settings()->isBasedOn(cTsWimInfoProviderSettings::eIID)");
    if (!ok) {
        // Without the record there are no service flags to confirm: nothing is sent.
        TraceLine(t, zul::trace_level::kCall, kWimName, "end.");
        return;
    }
    const auto& wim = *reinterpret_cast<const cTsWimInfoProviderSettings*>(settings);
    zul::interface_ptr_t<IWimAgreementProvider> agreements;
    zul::GetInterface(sl, agreements);
    zul::interface_ptr_t<IWimServicesConfirmation> confirmation;
    zul::GetInterface(sl, confirmation);
    product::wim::WimAgreement agreement;
    if (const zul::result_t rc = agreements->GetCurrentWimAgreement(agreement); zul::Failed(rc))
        throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 420, rc)
            << kWimName << "GetCurrentWimAgreement failed";
    zul::types::vector_t<product::wim::WimServiceConfirmation> confirmations;
    product::wim::WimServiceConfirmation first;
    first.kind = 0;
    first.agreement = agreement.texts[3];
    first.confirmed = wim.m_serviceFlag208 != 0 ? 1 : 0;
    confirmations.push_back(std::move(first));
    product::wim::WimServiceConfirmation second;
    second.kind = 1;
    second.agreement = agreement.texts[4];
    second.confirmed = wim.m_serviceFlag280 != 0 ? 1 : 0;
    confirmations.push_back(std::move(second));
    if (const zul::result_t rc = confirmation->ConfirmWimServices(confirmations); zul::Failed(rc))
        throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 430, rc)
            << kWimName << "ConfirmWimServices failed";
    TraceLine(t, zul::trace_level::kCall, kWimName, "end.");
}

}  // namespace

bool ProfileNameLess::operator()(const zul::string8_t& a, const zul::string8_t& b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const int order = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

std::size_t ProfileNameHash::operator()(const zul::string8_t& name) const {
    return static_cast<std::size_t>(zul::HashBytes(name.data(), name.size()));
}

bool ProfileNameEqual::operator()(const zul::string8_t& a, const zul::string8_t& b) const { return SameBytes(a, b); }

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
                                           const AllowedProfiles& allowedProfiles, tessel::cTaskManager* tm,
                                           const std::optional<DependentProfile>& taskProfile,
                                           const std::optional<Task::Header>& taskHeader, std::uint8_t createIfMissing,
                                           std::uint32_t level)
    : m_serviceLocator(serviceLocator),
      m_settingsType(settingsType),
      m_createIfMissing(createIfMissing),
      m_allowedProfiles(allowedProfiles),
      m_tm(tm),
      m_taskProfile(taskProfile),
      m_taskHeader(taskHeader),
      m_level(level) {
    ZUL_ASSERT_TEXT(serviceLocator != nullptr, "m_interface");
    if (serviceLocator) {
        try {
            zul::GetInterface(serviceLocator, m_tracer);
        } catch (...) {
            ZUL_ASSERT_TEXT(false, "m_interface");
        }
    }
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
    if ((m_settingsType == SettingsType::LocalTask || m_settingsType == SettingsType::GroupTask) && !m_taskProfile)
        throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 150);
    if (m_settingsType == SettingsType::UI) {
        const zul::result_t rc = serviceLocator->GetInterface(IUiDataProtector::kIid, 0, m_uiDataProtector.put());
        ZUL_CHECK_RESULT_AT(kFile, 153, rc);
        // A locator that answers success without a service would leave the hooks a null one.
        ZUL_CHECK_AT(kFile, 154, m_uiDataProtector.get() != nullptr);
    }
    TraceLine(GetTracer(), zul::trace_level::kCall, kCtorName, "type: ", SettingsTypeName(m_settingsType));
}

LegacySettingsFacade::~LegacySettingsFacade() {
    // Cached records hold readable passwords: they are cleared before the records go back.
    m_touchedProfiles.clear();
    for (auto& [name, record] : m_profiles)
        if (record) ClearSensitiveFields(*record);
    m_profiles.clear();
    m_preserved.clear();
}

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

bool LegacySettingsFacade::HasProfile(const zul::string8_t& profileName) const {
    ZUL_CHECK_AT(kFile, 170, m_tm != nullptr);
    cTmProfile scratch(0);
    const zul::result_t rc = Mapped(m_tm->GetProfileInfo(profileName.c_str(), scratch.object()));
    if (rc == zul::eNotFound) return false;
    ZUL_CHECK_RESULT_AT(kFile, 175, rc);
    return true;
}

DependentProfile LegacySettingsFacade::FindKey(const zul::string8_t& profileName) const {
    const auto it = m_allowedProfiles.find(profileName);
    if (it == m_allowedProfiles.end()) throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 190);
    DependentProfile key = it->second;
    if (m_settingsType == SettingsType::LocalTask || m_settingsType == SettingsType::GroupTask) {
        if (!m_taskProfile) throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 194);
        if (SameBytes(key.type, m_taskProfile->type)) key.name = m_taskProfile->name;
    }
    return key;
}

cu::PreservedSensitiveData& LegacySettingsFacade::PreservedFor(const cTmProfile& record) const {
    // Kept under the cache key, which SaveChanges and a failed load erase; the record's own name
    // may differ from it (a task profile, a policy).
    for (const auto& [key, cached] : m_profiles)
        if (cached.get() == &record) return PreservedFor(key);
    return PreservedFor(Narrow(record.m_base.m_name));
}

cu::PreservedSensitiveData& LegacySettingsFacade::PreservedFor(const zul::string8_t& name) const {
    auto& slot = m_preserved[name];
    if (!slot) slot = std::make_unique<cu::PreservedSensitiveData>();
    return *slot;
}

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
            return;
        case SettingsType::UI: {
            record.m_requestFlags = 0;
            record.m_data.m_mask = kFetchMask;
            TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "m_tm->GetProfileInfo for ", key.name);
            ZUL_CHECK_RESULT_AT(kFile, 227, Mapped(m_tm->GetProfileInfo(name, record.object())));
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
            cTmRecordNode policy;
            policy.m_data.m_mask = kPolicyNodeFlags;
            ZUL_CHECK_RESULT_AT(kFile, 241, Mapped(policy.m_type.assign(key.type.c_str(), tessel::cCP_ANSI)));
            const zul::result_t rc = Mapped(m_tm->GetProfileInfo(nullptr, policy.object()));
            if (rc == zul::eNotFound) {
                if (!m_createIfMissing) {
                    ZUL_CHECK_RESULT_AT(kFile, 246, static_cast<zul::result_t>(0xa07f0003));
                }
                TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "new policy ", key.name);
                record.m_requestFlags = 0;
                record.m_data.m_mask = kFetchMask;
                ZUL_CHECK_RESULT_AT(kFile, 251, Mapped(m_tm->GetProfileInfo(name, record.object())));
                record.m_requestFlags = 0;
                record.m_data.m_mask = kNewPolicyMask;
                return;
            }
            ZUL_CHECK_RESULT_AT(kFile, 256, rc);
            cTmProfile temporary(policy.m_data.m_mask);
            ZUL_CHECK_RESULT_AT(kFile, 258,
                                Mapped(temporary.m_base.m_type.assign(policy.m_type, 0, tessel::cSTRING_WHOLE)));
            ZUL_CHECK_RESULT_AT(kFile, 259,
                                Mapped(temporary.m_base.m_name.assign(policy.m_name, 0, tessel::cSTRING_WHOLE)));
            ZUL_CHECK_RESULT_AT(kFile, 260, Mapped(temporary.m_data.Assign(*policy.object())));
            ZUL_CHECK_RESULT_AT(kFile, 261, Mapped(record.Assign(temporary)));
            ZUL_CHECK_RESULT_AT(kFile, 262,
                                cu::DecryptStrictSensitiveData(GetServiceLocator(), *record.object(), m_encryptor.raw(),
                                                               &PreservedFor(key.name)));
            TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "existing policy ", key.name);
            return;
        }
    }
    ThrowUnsupported(m_settingsType, 268);
}

const cTmProfile& LegacySettingsFacade::operator[](const zul::string8_t& profileName) const {
    const DependentProfile key = FindKey(profileName);
    TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "begin. Profile name ", key.name,
              ", type: ", SettingsTypeName(m_settingsType));
    const auto found = m_profiles.find(key.name);
    if (found != m_profiles.end()) return *found->second;

    auto inserted = m_profiles.emplace(key.name, std::make_unique<cTmProfile>(kCacheFlags)).first;
    try {
        LoadProfile(key, *inserted->second);
        CustomizeProfileOnLoad(*inserted->second);
    } catch (...) {
        // A profile that did not load is not kept: the next access loads it again.
        ClearSensitiveFields(*inserted->second);
        m_preserved.erase(key.name);
        m_profiles.erase(inserted);
        throw;
    }
    TraceLine(GetTracer(), zul::trace_level::kCall, kIndexName, "end. Profile name ", key.name);
    return *inserted->second;
}

cTmProfile& LegacySettingsFacade::operator[](const zul::string8_t& profileName) {
    const ISettingsStorage& reading = *this;
    cTmProfile& record = const_cast<cTmProfile&>(reading[profileName]);
    if (m_tm) {
        bool known = false;
        for (cTmProfile* p : m_touchedProfiles) known = known || p == &record;
        if (!known) m_touchedProfiles.push_back(&record);
    }
    return record;
}

void LegacySettingsFacade::SetConfigurationModifier(const zul::string8_t& profileName,
                                                    IConfigurationModifier* modifier) {
    m_configurationModifiers[profileName] = ModifierRef(modifier);
}

zul::string8_t LegacySettingsFacade::GetTaskProfileName() const {
    if (!m_taskProfile) throw zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 300);
    zul::string8_t base;
    std::uint32_t id = 0;
    SplitGroupTaskName(m_taskProfile->name, base, id);
    return base;
}

// Load and save hooks.

void LegacySettingsFacade::CustomizeProfileOnLoad(cTmProfile& profile) const {
    TraceLine(GetTracer(), zul::trace_level::kCall, kLoadHookName,
              "sType: ", compat_storage::TraceName{profile.m_base.m_type},
              ", type: ", SettingsTypeName(m_settingsType));
    const zul::string8_t name = Narrow(profile.m_base.m_name);
    if (IsType(profile, "Product")) {
        zul::SerializableObject* settings = profile.m_data.settings();
        ZUL_CHECK_AT(kFile, 330, settings && settings->isBasedOn(product::serid::ProductSettings));
        cu::PreservedSensitiveData& preserved = PreservedFor(profile);
        const zul::result_t rc =
            cu::DecryptStrictSensitiveData(GetServiceLocator(), *settings, m_encryptor.raw(), &preserved);
        ZUL_ASSERT_SHARED(DecryptOnLoadGate(), zul::Succeeded(rc),
                          "(ZUL_SUCCEEDED(product::cryptoutils::DecryptStrictSensitiveData(GetServiceLocator(), "
                          "*settings, m_encryptor)))");
        auto& product = *reinterpret_cast<ProductSettings*>(settings);
        cStringObj& proxy = product.m_proxy.m_strProxyPassword;
        zul::blob_t bytes = cu::MakeZeroingBlob();
        cu::ScopedWipe wipeBytes(bytes);
        if (m_settingsType == SettingsType::UI) {
            if (!proxy.empty()) {
                zul::string16_t plain = WideCopy(proxy);
                cu::ScopedWipe wipePlain(plain);
                const zul::result_t prc =
                    m_uiDataProtector->ProtectText(Bytes(plain), Bytes(plain) + plain.size() * 2, bytes);
                ZUL_CHECK_RESULT_AT(kFile, 345, prc);
                cu::WipeString(proxy);
            }
            cStringObj& mail = product.m_strMailPassword;
            if (!mail.empty()) {
                zul::string16_t text = WideCopy(mail);
                cu::ScopedWipe wipeText(text);
                if (zul::Failed(m_uiDataProtector->TransformString(text, 1))) {
                    TraceLine(GetTracer(), 600, kLoadHookName,
                              "Clear the password for email notifications as it cannot be decrypted");
                    // The stored text is kept: an unchanged password is written back as it was.
                    zul::blob_t stored = cu::MakeZeroingBlob();
                    cu::ScopedWipe wipeStored(stored);
                    cu::ExportNarrow(mail, stored);
                    preserved.Keep(cu::SensitiveField::MailPassword, stored.data(), stored.size(), true);
                    cu::WipeAndClear(mail);
                } else {
                    zul::blob_t protectedBytes = cu::MakeZeroingBlob();
                    cu::ScopedWipe wipeProtected(protectedBytes);
                    ZUL_CHECK_RESULT_AT(
                        kFile, 360,
                        m_uiDataProtector->ProtectText(Bytes(text), Bytes(text) + text.size() * 2, protectedBytes));
                    zul::string8_t encoded =
                        zul::text::Base64Encode(protectedBytes.data(), protectedBytes.data() + protectedBytes.size());
                    cu::ScopedWipe wipeEncoded(encoded);
                    cu::SetNarrow(mail, reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
                    preserved.Forget(cu::SensitiveField::MailPassword);
                }
            }
        } else if (!cu::ExportNarrow(proxy, bytes)) {
            TraceLine(GetTracer(), zul::trace_level::kException,
                      "Conversion from cStringObj to blob_t has been failed");
        }
        // Built in place: a moved-from temporary would keep short text in its inline buffer.
        auto encode = [&]() -> zul::string8_t {
            try {
                if (!bytes.empty()) return zul::text::Base64Encode(bytes.data(), bytes.data() + bytes.size());
            } catch (...) {
                zul::TraceCurrentException(GetTracer(),
                                           "Conversion from blob_t to base64 encoded cStringObj has been failed");
            }
            return zul::string8_t();
        };
        zul::string8_t encoded = encode();
        cu::ScopedWipe wipeEncoded(encoded);
        cu::SetNarrow(proxy, reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
        return;
    }
    if (IsType(profile, "updater") && UpdaterTakesPart(profile)) {
        zul::SerializableObject* settings = profile.m_data.settings();
        ZUL_CHECK_AT(kFile, 380, settings != nullptr);
        GroupUpdateTaskSettings group;
        ZUL_CHECK_RESULT_AT(kFile, 382, Mapped(group.m_local.Assign(*settings)));
        ZUL_CHECK_RESULT_AT(kFile, 383, Mapped(group.m_mobile.Assign(*settings)));
        ZUL_CHECK_RESULT_AT(kFile, 384, Mapped(profile.m_data.m_settings.assign(*group.object())));
        profile.m_values856[kUpdaterSettingsSlot] = product::serid::GroupUpdateTaskSettings;
        tessel::cStorage* storage = nullptr;
        ZUL_CHECK_AT(kFile, 387, m_tm != nullptr);
        ZUL_CHECK_RESULT_AT(kFile, 388, Mapped(m_tm->GetProfileStorage(name.c_str(), 0, &storage, 0)));
        zul::SerializableObject* held = profile.m_data.settings();
        if ((!held || held->isBasedOn(product::serid::GroupUpdateTaskSettings)) && g_root)
            g_root->LoadSerObject(profile.m_data.m_settings.slot(), storage, kGroupRecordName,
                                  product::serid::GroupUpdateTaskSettings);
    }
}

void LegacySettingsFacade::CustomizeProfileOnSave(cTmProfile& profile) {
    zul::system::RevertToSelfScope asProcess;
    const zul::string8_t name = Narrow(profile.m_base.m_name);
    cu::PreservedSensitiveData& preserved = PreservedFor(profile);
    if (IsType(profile, "updater") && UpdaterTakesPart(profile)) {
        zul::SerializableObject* settings = profile.m_data.settings();
        ZUL_CHECK_AT(kFile, 410, settings && settings->isBasedOn(product::serid::GroupUpdateTaskSettings));
        GroupUpdateTaskSettings group;
        ZUL_CHECK_RESULT_AT(kFile, 412, Mapped(group.Assign(*settings)));
        ZUL_CHECK_AT(kFile, 413, m_tm != nullptr);
        tessel::cStorage* storage = nullptr;
        ZUL_CHECK_RESULT_AT(kFile, 415, Mapped(m_tm->GetProfileStorage(name.c_str(), 0, &storage, 0)));
        zul::SerializableObject* copy = nullptr;
        zul::result_t rc = 0x800000C2;
        if (g_root && tessel::Succeeded(g_root->CopySerObject(&copy, group.object())) && copy) {
            rc = Mapped(g_root->SaveSerObject(copy, tessel::cANY_SERID, storage, kGroupRecordName));
        }
        if (copy && g_root) g_root->DestroySerObject(copy);
        ZUL_CHECK_RESULT_AT(kFile, 422, rc);
        UpdaterTaskSettings fresh;
        platform::FILETIME now;
        platform::GetSystemTimeAsFileTime(&now);
        const zul::string16_t stamp =
            zul::FileTimeToText((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
        ZUL_CHECK_RESULT_AT(kFile, 427,
                            Mapped(fresh.m_schedule.m_timeStamp.assign(stamp.c_str(), tessel::cCP_UNICODE)));
        ZUL_CHECK_RESULT_AT(kFile, 428, Mapped(profile.m_data.m_settings.assign(*fresh.object())));
        profile.m_values856[kUpdaterSettingsSlot] = product::serid::UpdaterTaskSettings;
    } else if (IsType(profile, "Product")) {
        zul::SerializableObject* settings = profile.m_data.settings();
        ZUL_CHECK_AT(kFile, 432, settings && settings->isBasedOn(product::serid::ProductSettings));
        auto& product = *reinterpret_cast<ProductSettings*>(settings);
        cStringObj& proxy = product.m_proxy.m_strProxyPassword;
        zul::blob_t bytes = cu::MakeZeroingBlob();
        cu::ScopedWipe wipeBytes(bytes);
        {
            zul::blob_t text = cu::MakeZeroingBlob();
            cu::ScopedWipe wipeText(text);
            cu::ExportNarrow(proxy, text);
            try {
                zul::blob_t decoded = zul::text::Base64Decode(reinterpret_cast<const char*>(text.data()),
                                                              reinterpret_cast<const char*>(text.data()) + text.size());
                cu::ScopedWipe wipeDecoded(decoded);
                bytes.append(decoded.data(), decoded.data() + decoded.size());
            } catch (...) {
                zul::TraceCurrentException(GetTracer(),
                                           "Conversion from base64 encoded cStringObj to blob_t has been failed");
            }
        }
        if (m_settingsType == SettingsType::UI) {
            if (!proxy.empty()) {
                zul::string16_t plain(cu::ZeroingAllocatorRef());
                cu::ScopedWipe wipePlain(plain);
                ZUL_CHECK_RESULT_AT(kFile, 455,
                                    m_uiDataProtector->UnprotectText(bytes.data(), bytes.data() + bytes.size(), plain));
                cu::SetWide(proxy, plain.data(), plain.size());
            }
            cStringObj& mail = product.m_strMailPassword;
            const cu::PreservedSensitiveData::Entry* kept = preserved.Find(cu::SensitiveField::MailPassword);
            if (mail.empty() && kept && kept->failedOnLoad) {
                // Not changed since its stored text failed to decrypt: written back as stored.
                cu::SetNarrow(mail, reinterpret_cast<const std::uint8_t*>(kept->storedText.data()),
                              kept->storedText.size());
            } else if (!mail.empty()) {
                zul::blob_t text = cu::MakeZeroingBlob();
                cu::ScopedWipe wipeText(text);
                cu::ExportNarrow(mail, text);
                zul::blob_t decoded = zul::text::Base64Decode(reinterpret_cast<const char*>(text.data()),
                                                              reinterpret_cast<const char*>(text.data()) + text.size());
                cu::ScopedWipe wipeDecoded(decoded);
                zul::string16_t plain(cu::ZeroingAllocatorRef());
                cu::ScopedWipe wipePlain(plain);
                ZUL_CHECK_RESULT_AT(
                    kFile, 472,
                    m_uiDataProtector->UnprotectText(decoded.data(), decoded.data() + decoded.size(), plain));
                const zul::result_t trc = m_uiDataProtector->TransformString(plain, 0);
                ZUL_CHECK_RESULT_AT(kFile, 474,
                                    trc == zul::sOk ? zul::sOk : (zul::Failed(trc) ? trc : zul::eUnexpected));
                cu::SetWide(mail, plain.data(), plain.size());
            }
        } else {
            const bool encrypted = cu::IsSensitiveStringEncrypted(proxy, m_encryptor.raw()) == 0;
            ZUL_ASSERT_SHARED(
                ProxyAlreadyEncryptedGate(), !encrypted,
                "zul::sOk != product::cryptoutils::IsSensitiveStringEncrypted(proxyPassword, m_encryptor)");
            if (tessel::Failed(cu::SetNarrow(proxy, bytes.data(), bytes.size()))) {
                TraceLine(GetTracer(), zul::trace_level::kException,
                          "Conversion from blob_t to plain text cStringObj has been failed");
                cu::WipeAndClear(proxy);
            }
        }
    } else if (IsType(profile, "wim_info_provider") && m_settingsType == SettingsType::UI) {
        CustomizeWimInfoProviderOnSave(GetServiceLocator(), profile);
    }
    ZUL_CHECK_RESULT_AT(
        kFile, 490,
        cu::EncryptStrictSensitiveData(GetServiceLocator(), *profile.object(), m_encryptor.raw(), &preserved));
}

// Saving.

void LegacySettingsFacade::WriteProfile(cTmProfile& record, const zul::string8_t& name) {
    switch (m_settingsType) {
        case SettingsType::Policy: {
            cTmRecordNode policy;
            policy.m_data.m_mask = record.m_data.m_mask | record.m_requestFlags;
            ZUL_CHECK_RESULT_AT(kFile, 510,
                                Mapped(policy.m_type.assign(record.m_base.m_type, 0, tessel::cSTRING_WHOLE)));
            ZUL_CHECK_RESULT_AT(kFile, 511,
                                Mapped(policy.m_name.assign(record.m_base.m_name, 0, tessel::cSTRING_WHOLE)));
            ZUL_CHECK_RESULT_AT(kFile, 512, Mapped(policy.m_data.Assign(*record.m_data.object())));
            ZUL_CHECK_RESULT_AT(kFile, 513, Mapped(m_tm->SetProfileInfo(nullptr, policy.object(), 0, kSaveFlags)));
            return;
        }
        case SettingsType::GroupTask:
        case SettingsType::WebApi:
            ZUL_CHECK_RESULT_AT(kFile, 518, Mapped(m_tm->SetProfileInfo(name.c_str(), record.object(), 0, kSaveFlags)));
            return;
        case SettingsType::Local:
        case SettingsType::LocalTask:
        case SettingsType::UI:
        case SettingsType::Console: {
            const std::uint32_t f = record.m_data.m_mask | record.m_requestFlags;
            record.m_data.m_mask = f | 0x20;
            record.m_requestFlags = f & 0x300;
            if (record.m_data.m_enabled != 0)
                trunel_common::container_profile_helpers::EnableContainerProfilesIfNecessary(m_tm, name.c_str(),
                                                                                             GetTracer());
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
    while (!m_touchedProfiles.empty()) {
        cTmProfile& record = *m_touchedProfiles.back();
        CustomizeProfileOnSave(record);
        const zul::string8_t name = Narrow(record.m_base.m_name);
        TraceLine(GetTracer(), zul::trace_level::kCall, kSaveName, "profile name ", name, " ",
                  TraceDecimal{Underlying(m_settingsType)});
        WriteProfile(record, name);
        // The cache is keyed by the name the profile was asked for; the record's own name is the
        // one written. Exactly one entry holds this record.
        std::size_t erased = 0;
        for (auto it = m_profiles.begin(); it != m_profiles.end();) {
            if (it->second.get() == &record) {
                m_preserved.erase(it->first);
                it = m_profiles.erase(it);
                ++erased;
            } else {
                ++it;
            }
        }
        m_touchedProfiles.pop_back();
        ZUL_CHECK_AT(kFile, 560, erased == 1);
    }
    if (m_settingsType == SettingsType::Policy)
        trunel_common::container_profile_helpers::EnableContainerProfiles(m_tm, GetTracer());
    {
        zul::system::RevertToSelfScope asProcess;
        m_tm->FlushProfiles(nullptr);
    }
    tessel::cProfileConfigurations* configurations = nullptr;
    ZUL_CHECK_RESULT_AT(kFile, 570, Mapped(m_tm->GetProfileConfigurations(&configurations)));
    ZUL_CHECK_AT(kFile, 571, configurations != nullptr);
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
    TraceLine(GetTracer(), zul::trace_level::kCall, kSaveName, "end. ", TraceDecimal{Underlying(m_settingsType)});
}

// Creating a task.

bool LegacySettingsFacade::EnsureTaskExists(const Task::Header& task) {
    ZUL_CHECK_AT(kFile, 600, m_tm != nullptr);
    {
        cTmProfile scratch(0);
        const zul::result_t rc = Mapped(m_tm->GetProfileInfo(task.name.c_str(), scratch.object()));
        if (zul::Succeeded(rc)) return true;
        if (rc != zul::eNotFound) {
            ZUL_CHECK_RESULT_AT(kFile, 605, rc);
        }
    }
    cTmProfile profile(0);
    ZUL_CHECK_RESULT_AT(kFile, 612, Mapped(profile.m_base.m_name.assign(task.name.c_str(), tessel::cCP_EXPORT8)));
    ZUL_CHECK_RESULT_AT(kFile, 613, Mapped(profile.m_base.m_type.assign(task.type.c_str(), tessel::cCP_EXPORT8)));
    profile.m_base.m_value76 = task.profileFlagA ? 1 : 0;
    profile.m_base.m_flags = task.profileFlags;
    profile.m_base.m_value80 = task.profileFlagB ? 1 : 0;
    profile.m_base.m_origin = ProductOrigin(task.origin);
    WriteTaskHeader(GetServiceLocator(), task, IsIocScanType(task.type), profile);
    profile.m_data.m_enabled = 1;
    ZUL_CHECK_RESULT_AT(kFile, 622, Mapped(m_tm->CreateProfile(nullptr, profile.object(), 0, 0)));
    return false;
}

}  // namespace pex_settings_compatibility
