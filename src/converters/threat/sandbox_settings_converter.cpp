/*
 * Carries sandbox settings between two product profiles and one compatible Settings value, in both
 * directions. Most fields stand in constexpr row tables that ReadRows and ApplyRows both walk, so
 * a row added there covers reading and applying alike. The address list and the key-store password
 * are code in ReadServer and WriteServer, which must be kept in step by hand. GetSettings and
 * ApplySettings first fetch and check both records, and only then convert. Applying also sets the
 * enabled state of both profiles, which reading does not look at.
 */
#include "converters/threat/sandbox_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/common/field_list_rows.h"
#include "product/threat/sandbox_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

// The product's enumerations of the sandbox records: plain value sets, checked by the tables.
namespace product::sandbox {
// No enumerators are declared, but the fixed underlying type lets a 32-bit number become the
// enumeration with braces, as the rule tables below do.
enum IocScanArea : std::uint32_t {};
enum IocScanScheduleMode : std::uint32_t {};
enum CaCertificateType : std::uint32_t {};
}  // namespace product::sandbox

ZUL_ENUM_TYPE_NAME(product::sandbox::IocScanArea, "zul::enum_value_t<sandbox::IocScanArea::Enum,unsigned int,0>");
ZUL_ENUM_TYPE_NAME(product::sandbox::IocScanScheduleMode,
                   "zul::enum_value_t<sandbox::IocScanScheduleMode::Enum,unsigned int,0>");
ZUL_ENUM_TYPE_NAME(product::sandbox::CaCertificateType,
                   "zul::enum_value_t<network_services::http_client::ca_certificate_type::Enum,unsigned int,0>");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Sandbox::IocScanArea,
                   "pex_settings_compatibility::Sandbox::IocScanArea");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Sandbox::IocScanScheduleMode,
                   "pex_settings_compatibility::Sandbox::IocScanScheduleMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Sandbox::CaSertificateType,
                   "pex_settings_compatibility::Sandbox::CaSertificateType");

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "sandbox_settings_converter";
constexpr char kSandboxProfile[] = "Sandbox";
constexpr char kStandaloneProfile[] = "SandboxStandalone";
// Positions handed to ZUL_CHECK_AT with kSourceFile. They do not follow the code when it moves,
// and they differ, so a failed check tells the profile and the direction.
constexpr std::int32_t kReadSandboxLine = 203;
constexpr std::int32_t kReadStandaloneLine = 206;
constexpr std::int32_t kApplySandboxLine = 241;
constexpr std::int32_t kApplyStandaloneLine = 244;
constexpr char kNoSandboxSettings[] = "Failed to get Sandbox task settings";
constexpr char kNoStandaloneSettings[] = "Failed to get Sandbox Standalone task settings";

// Each rule pairs a product value with its compatible value, and the EnumRow naming the table uses
// it for reading and applying. A new value needs a rule although its number is the same on both
// sides.
constexpr ConversionRule<product::sandbox::IocScanArea, Sandbox::IocScanArea> kScanAreaRules[] = {
    {product::sandbox::IocScanArea{0}, Sandbox::IocScanArea{0}},
    {product::sandbox::IocScanArea{1}, Sandbox::IocScanArea{1}},
};
constexpr ConversionRule<product::sandbox::IocScanScheduleMode, Sandbox::IocScanScheduleMode> kScheduleModeRules[] = {
    {product::sandbox::IocScanScheduleMode{0}, Sandbox::IocScanScheduleMode{0}},
    {product::sandbox::IocScanScheduleMode{1}, Sandbox::IocScanScheduleMode{1}},
    {product::sandbox::IocScanScheduleMode{2}, Sandbox::IocScanScheduleMode{2}},
};
constexpr ConversionRule<product::sandbox::CaCertificateType, Sandbox::CaSertificateType> kCaTypeRules[] = {
    {product::sandbox::CaCertificateType{0}, Sandbox::CaSertificateType{0}},
    {product::sandbox::CaCertificateType{1}, Sandbox::CaSertificateType{1}},
};

using S = Sandbox::Settings;
using Response = Sandbox::ResponseSandboxSettings;
using Ioc = Sandbox::ResponseIocSettings;
using Server = Sandbox::ServerSettings;
using Standalone = Sandbox::StandaloneSandboxSettings;

// Every embedded product record has bitmaps of its own, so its fields take their flags there. The
// switch bytes are copied as stored.
constexpr FieldRows kSandboxRows{
    CompatPartRows{
        &S::response,
        FieldRows{
            EmbeddedRecordRows{
                &cSandboxSettings::m_response,
                FieldRows{
                    StoredByteRow{&Response::actionQuarantine, &cSandboxResponseSettings::m_quarantine},
                    StoredByteRow{&Response::actionScanCriticalAreas, &cSandboxResponseSettings::m_scanCriticalAreas},
                }},
            EmbeddedRecordRows{
                &cSandboxSettings::m_iocResponse,
                FieldRows{CompatPartRows{
                    &Response::actionScanIoc,
                    FieldRows{
                        StoredByteRow{&Ioc::enable, &cSandboxIocResponseSettings::m_enable},
                        StoredByteRow{&Ioc::actionQuarantine, &cSandboxIocResponseSettings::m_quarantine},
                        StoredByteRow{&Ioc::actionScanCriticalAreas, &cSandboxIocResponseSettings::m_scanCriticalAreas},
                        EnumRow{&Ioc::iocScanArea, &cSandboxIocResponseSettings::m_scanArea, kScanAreaRules},
                        EnumRow{&Ioc::iocScanScheduleMode, &cSandboxIocResponseSettings::m_scheduleMode,
                                kScheduleModeRules},
                    }}}},
        }},
    StoredByteRow{&S::manualScanEnabled, &cSandboxSettings::m_manualScan},
    StoredByteRow{&S::enabled, &cSandboxSettings::m_enabled},
    StoredByteRow{&S::enableEx1, &cSandboxSettings::m_ex1},
    StoredByteRow{&S::enableEx1AutoScan, &cSandboxSettings::m_ex1AutoScan},
};

// The server settings in two runs around the address list, a list of records built element by
// element; the key-store password after them is a secret and stays code.
constexpr FieldRows kServerHeadRows{
    SwitchRow{&Server::enable, &cSandboxServerSettings::m_enable},
    CopyRow{&Server::connectionTimeOut, &cSandboxServerSettings::m_connectionTimeOut},
    CopyRow{&Server::requestTimeOut, &cSandboxServerSettings::m_requestTimeOut},
};
// The pinned certificate is nested on both sides: EmbeddedRecordRows steps into the product's
// record and CompatPartRows into the compatible part, so the two inner rows name members of the
// nested types.
constexpr FieldRows kServerTailRows{
    SwitchRow{&Server::useTls, &cSandboxServerSettings::m_useTls},
    SwitchRow{&Server::usePinnedCertificate, &cSandboxServerSettings::m_usePinnedCertificate},
    EmbeddedRecordRows{
        &cSandboxServerSettings::m_pinnedCertificate,
        FieldRows{CompatPartRows{
            &Server::pinnedCertificate,
            FieldRows{
                CopyRow{&Sandbox::Certificate::caCertificate, &cSandboxPinnedCertificate::m_caCertificate},
                EnumRow{&Sandbox::Certificate::caType, &cSandboxPinnedCertificate::m_caType, kCaTypeRules},
            }}}},
    CopyRow{&Server::userAgent, &cSandboxServerSettings::m_userAgent},
    SwitchRow{&Server::useClientCertificate, &cSandboxServerSettings::m_useClientCertificate},
    CopyRow{&Server::clientCertificate, &cSandboxServerSettings::m_clientCertificate},
};

// Holds the storage limit alone. The server settings belong to the same part and record, but
// ReadServer and WriteServer carry them, so a row here would handle them twice.
constexpr FieldRows kStandaloneRows{
    CompatPartRows{
        &S::standaloneSandboxSettings,
        FieldRows{
            CopyRow{&Standalone::multiTaskStorageSizeLimit, &cSandboxStandaloneSettings::m_multiTaskStorageSizeLimit},
        }},
};

// Fills the server part in the order head rows, addresses, tail rows, password. The flags are
// looked up in `s` by member, so `s` must be the record that holds these members.
void ReadServer(const cSandboxServerSettings& s, Server& out) {
    ReadRows(kServerHeadRows, RecordFields(s), out);
    // Emptying the list first makes the result depend on the stored addresses alone, whatever
    // `out` held before; no stored addresses give an empty list.
    out.serverAdress.value.clear();
    out.serverAdress.value.reserve(s.m_serverAddresses.size());
    for (const cSandboxServerAddress& address : s.m_serverAddresses) {
        Sandbox::ServerAddress element{};
        element.host = address.m_host;
        element.port = address.m_port;
        out.serverAdress.value.push_back(std::move(element));
    }
    // Flags belong to the list as a whole: three stored addresses give three plain host and port
    // pairs and one set of flags.
    TakeFlags(out.serverAdress, s, s.m_serverAddresses);
    ReadRows(kServerTailRows, RecordFields(s), out);
    // The store hands it readable for the request; it is copied as it is.
    out.clientPKSPassword = ReadFlagged(s, s.m_clientPKSPassword, s.m_clientPKSPassword);
}

// Mirrors ReadServer. The addresses are built in a local list after the head rows are written, so
// an address that fails leaves those rows changed, while the stored list, the tail fields and the
// password stay as they were.
void WriteServer(const Server& in, cSandboxServerSettings& s) {
    ApplyRows(kServerHeadRows, in, RecordFieldsToWrite(s));
    cVector<cSandboxServerAddress> addresses;
    ThrowIfFailed(addresses.reserve(static_cast<std::uint32_t>(in.serverAdress.value.size())));
    for (const Sandbox::ServerAddress& element : in.serverAdress.value) {
        cSandboxServerAddress address;
        AssignText(address.m_host, element.host, address);
        address.m_port = element.port;
        PushBack(addresses, address);
    }
    AssignList(s.m_serverAddresses, addresses);
    SetFlags(s, s.m_serverAddresses, in.serverAdress);
    ApplyRows(kServerTailRows, in, RecordFieldsToWrite(s));
    // Copied as it is; the store encrypts it when the profile is saved.
    s.m_clientPKSPassword = in.clientPKSPassword.value;
    // The password is written without a test for emptiness, so a caller who wants to keep the
    // stored one has to pass it back in.
    SetFlags(s, s.m_clientPKSPassword, in.clientPKSPassword);
}

}  // namespace

// Needs both records before it converts either: a profile that does not hold the expected record
// type fails its check, and no partial result is returned.
Sandbox::Settings SandboxSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the reading operator[]; indexing `storage` directly would pick
    // the modifying access that ApplySettings uses.
    const ISettingsStorage& reader = storage;
    const cSandboxSettings* sandbox = tessel::RecordCast<cSandboxSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kSandboxProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadSandboxLine, sandbox != nullptr) << kNoSandboxSettings;
    const cSandboxStandaloneSettings* standalone = tessel::RecordCast<cSandboxStandaloneSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kStandaloneProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadStandaloneLine, standalone != nullptr) << kNoStandaloneSettings;
    const cSandboxSettings& s = *sandbox;

    Settings out{};
    // The three reads fill separate members of `out`, so none overwrites another. `enabled` comes
    // from the switch inside the record, not from the enabled state of the profile.
    ReadRows(kSandboxRows, RecordFields(s), out);
    ReadServer(standalone->m_serverSettings, out.standaloneSandboxSettings.serverSettings);
    ReadRows(kStandaloneRows, RecordFields(*standalone), out);
    return out;
}

// Both records are fetched and checked before the first write, so a wrong record in either profile
// leaves the settings of both unchanged.
void SandboxSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& sandboxData = storage[zul::string8_t(kSandboxProfile)].m_data;
    cSandboxSettings* sandbox = tessel::RecordCast<cSandboxSettings>(sandboxData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplySandboxLine, sandbox != nullptr);
    cTmProfileData& standaloneData = storage[zul::string8_t(kStandaloneProfile)].m_data;
    cSandboxStandaloneSettings* standalone = tessel::RecordCast<cSandboxStandaloneSettings>(standaloneData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyStandaloneLine, standalone != nullptr) << kNoStandaloneSettings;

    // Either switch runs the sandbox tasks; the profiles take the flags of `enabled`.
    const bool running = in.enabled.value || in.enableEx1.value;
    // With `enabled` false and `enableEx1` true, `running` is true and both profiles are switched
    // on, yet the rows below still store the two switches as false and true. GetSettings therefore
    // gives back the caller's pair, not the combined value.
    WriteProfileEnabled(sandboxData, running, in.enabled.mandatory, in.enabled.locked);
    WriteProfileEnabled(standaloneData, running, in.enabled.mandatory, in.enabled.locked);

    ApplyRows(kSandboxRows, in, RecordFieldsToWrite(*sandbox));
    WriteServer(in.standaloneSandboxSettings.serverSettings, standalone->m_serverSettings);
    ApplyRows(kStandaloneRows, in, RecordFieldsToWrite(*standalone));
}

}  // namespace pex_settings_compatibility
