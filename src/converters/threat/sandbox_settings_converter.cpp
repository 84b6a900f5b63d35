#include "converters/threat/sandbox_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "product/threat/sandbox_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

// The product's enumerations of the sandbox records: plain value sets, checked by the tables.
namespace product::sandbox {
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
constexpr std::int32_t kReadSandboxLine = 203;
constexpr std::int32_t kReadStandaloneLine = 206;
constexpr std::int32_t kApplySandboxLine = 241;
constexpr std::int32_t kApplyStandaloneLine = 244;
constexpr char kNoSandboxSettings[] = "Failed to get Sandbox task settings";
constexpr char kNoStandaloneSettings[] = "Failed to get Sandbox Standalone task settings";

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

// The switch bytes are copied as stored (ReadStoredByte, WriteStoredByte).

void ReadResponse(const cSandboxSettings& s, Sandbox::ResponseSandboxSettings& out) {
    const cSandboxResponseSettings& r = s.m_response;
    out.actionQuarantine = ReadStoredByte(r, r.m_quarantine);
    out.actionScanCriticalAreas = ReadStoredByte(r, r.m_scanCriticalAreas);
    const cSandboxIocResponseSettings& ioc = s.m_iocResponse;
    auto& outIoc = out.actionScanIoc;
    outIoc.enable = ReadStoredByte(ioc, ioc.m_enable);
    outIoc.actionQuarantine = ReadStoredByte(ioc, ioc.m_quarantine);
    outIoc.actionScanCriticalAreas = ReadStoredByte(ioc, ioc.m_scanCriticalAreas);
    outIoc.iocScanArea =
        ReadFlagged(ioc, ioc.m_scanArea, ConvertEnum(kScanAreaRules, product::sandbox::IocScanArea{ioc.m_scanArea}));
    outIoc.iocScanScheduleMode =
        ReadFlagged(ioc, ioc.m_scheduleMode,
                    ConvertEnum(kScheduleModeRules, product::sandbox::IocScanScheduleMode{ioc.m_scheduleMode}));
}

void ReadServer(const cSandboxServerSettings& s, Sandbox::ServerSettings& out) {
    out.enable = ReadSwitchWord(s, s.m_enable);
    out.connectionTimeOut = ReadFlagged(s, s.m_connectionTimeOut, s.m_connectionTimeOut);
    out.requestTimeOut = ReadFlagged(s, s.m_requestTimeOut, s.m_requestTimeOut);
    out.serverAdress.value.clear();
    out.serverAdress.value.reserve(s.m_serverAddresses.size());
    for (const cSandboxServerAddress& address : s.m_serverAddresses) {
        Sandbox::ServerAddress element{};
        element.host = address.m_host;
        element.port = address.m_port;
        out.serverAdress.value.push_back(std::move(element));
    }
    TakeFlags(out.serverAdress, s, s.m_serverAddresses);
    out.useTls = ReadSwitchWord(s, s.m_useTls);
    out.usePinnedCertificate = ReadSwitchWord(s, s.m_usePinnedCertificate);
    const cSandboxPinnedCertificate& pinned = s.m_pinnedCertificate;
    out.pinnedCertificate.caCertificate = ReadFlagged(pinned, pinned.m_caCertificate, pinned.m_caCertificate);
    out.pinnedCertificate.caType = ReadFlagged(
        pinned, pinned.m_caType, ConvertEnum(kCaTypeRules, product::sandbox::CaCertificateType{pinned.m_caType}));
    out.userAgent = ReadFlagged(s, s.m_userAgent, s.m_userAgent);
    out.useClientCertificate = ReadSwitchWord(s, s.m_useClientCertificate);
    out.clientCertificate = ReadFlagged(s, s.m_clientCertificate, s.m_clientCertificate);
    // The store hands it readable for the request; it is copied as it is.
    out.clientPKSPassword = ReadFlagged(s, s.m_clientPKSPassword, s.m_clientPKSPassword);
}

void WriteResponse(const Sandbox::ResponseSandboxSettings& in, cSandboxSettings& s) {
    cSandboxResponseSettings& r = s.m_response;
    WriteStoredByte(r, r.m_quarantine, in.actionQuarantine);
    WriteStoredByte(r, r.m_scanCriticalAreas, in.actionScanCriticalAreas);
    cSandboxIocResponseSettings& ioc = s.m_iocResponse;
    const auto& inIoc = in.actionScanIoc;
    WriteStoredByte(ioc, ioc.m_enable, inIoc.enable);
    WriteStoredByte(ioc, ioc.m_quarantine, inIoc.actionQuarantine);
    WriteStoredByte(ioc, ioc.m_scanCriticalAreas, inIoc.actionScanCriticalAreas);
    WriteField(ioc, ioc.m_scanArea, ConvertEnum(kScanAreaRules, inIoc.iocScanArea.value), inIoc.iocScanArea);
    WriteField(ioc, ioc.m_scheduleMode, ConvertEnum(kScheduleModeRules, inIoc.iocScanScheduleMode.value),
               inIoc.iocScanScheduleMode);
}

void WriteServer(const Sandbox::ServerSettings& in, cSandboxServerSettings& s) {
    WriteSwitchWord(s, s.m_enable, in.enable);
    WriteField(s, s.m_connectionTimeOut, in.connectionTimeOut.value, in.connectionTimeOut);
    WriteField(s, s.m_requestTimeOut, in.requestTimeOut.value, in.requestTimeOut);
    cVector<cSandboxServerAddress> addresses;
    ThrowIfFailed(addresses.reserve(static_cast<std::uint32_t>(in.serverAdress.value.size())));
    for (const Sandbox::ServerAddress& element : in.serverAdress.value) {
        cSandboxServerAddress address;
        address.m_host = element.host;
        address.m_port = element.port;
        PushBack(addresses, address);
    }
    AssignList(s.m_serverAddresses, addresses);
    SetFlags(s, s.m_serverAddresses, in.serverAdress);
    WriteSwitchWord(s, s.m_useTls, in.useTls);
    WriteSwitchWord(s, s.m_usePinnedCertificate, in.usePinnedCertificate);
    cSandboxPinnedCertificate& pinned = s.m_pinnedCertificate;
    pinned.m_caCertificate = in.pinnedCertificate.caCertificate.value;
    SetFlags(pinned, pinned.m_caCertificate, in.pinnedCertificate.caCertificate);
    WriteField(pinned, pinned.m_caType, ConvertEnum(kCaTypeRules, in.pinnedCertificate.caType.value),
               in.pinnedCertificate.caType);
    s.m_userAgent = in.userAgent.value;
    SetFlags(s, s.m_userAgent, in.userAgent);
    WriteSwitchWord(s, s.m_useClientCertificate, in.useClientCertificate);
    s.m_clientCertificate = in.clientCertificate.value;
    SetFlags(s, s.m_clientCertificate, in.clientCertificate);
    // Copied as it is; the store encrypts it when the profile is saved.
    s.m_clientPKSPassword = in.clientPKSPassword.value;
    SetFlags(s, s.m_clientPKSPassword, in.clientPKSPassword);
}

}  // namespace

Sandbox::Settings SandboxSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cSandboxSettings* sandbox = tessel::RecordCast<cSandboxSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kSandboxProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadSandboxLine, sandbox != nullptr) << kNoSandboxSettings;
    const cSandboxStandaloneSettings* standalone = tessel::RecordCast<cSandboxStandaloneSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kStandaloneProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadStandaloneLine, standalone != nullptr) << kNoStandaloneSettings;
    const cSandboxSettings& s = *sandbox;

    Settings out{};
    ReadResponse(s, out.response);
    out.manualScanEnabled = ReadStoredByte(s, s.m_manualScan);
    out.enabled = ReadStoredByte(s, s.m_enabled);
    out.enableEx1 = ReadStoredByte(s, s.m_ex1);
    out.enableEx1AutoScan = ReadStoredByte(s, s.m_ex1AutoScan);
    ReadServer(standalone->m_serverSettings, out.standaloneSandboxSettings.serverSettings);
    out.standaloneSandboxSettings.multiTaskStorageSizeLimit =
        ReadFlagged(*standalone, standalone->m_multiTaskStorageSizeLimit, standalone->m_multiTaskStorageSizeLimit);
    return out;
}

void SandboxSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& sandboxData = storage[zul::string8_t(kSandboxProfile)].m_data;
    cSandboxSettings* sandbox = tessel::RecordCast<cSandboxSettings>(sandboxData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplySandboxLine, sandbox != nullptr);
    cTmProfileData& standaloneData = storage[zul::string8_t(kStandaloneProfile)].m_data;
    cSandboxStandaloneSettings* standalone = tessel::RecordCast<cSandboxStandaloneSettings>(standaloneData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyStandaloneLine, standalone != nullptr) << kNoStandaloneSettings;

    // Either switch runs the sandbox tasks; the profiles take the flags of `enabled`.
    const bool running = in.enabled.value || in.enableEx1.value;
    WriteProfileEnabled(sandboxData, running, in.enabled.mandatory, in.enabled.locked);
    WriteProfileEnabled(standaloneData, running, in.enabled.mandatory, in.enabled.locked);

    cSandboxSettings& s = *sandbox;
    WriteResponse(in.response, s);
    WriteStoredByte(s, s.m_manualScan, in.manualScanEnabled);
    WriteStoredByte(s, s.m_enabled, in.enabled);
    WriteStoredByte(s, s.m_ex1, in.enableEx1);
    WriteStoredByte(s, s.m_ex1AutoScan, in.enableEx1AutoScan);
    WriteServer(in.standaloneSandboxSettings.serverSettings, standalone->m_serverSettings);
    const auto& limit = in.standaloneSandboxSettings.multiTaskStorageSizeLimit;
    WriteField(*standalone, standalone->m_multiTaskStorageSizeLimit, limit.value, limit);
}

}  // namespace pex_settings_compatibility
