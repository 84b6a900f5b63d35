#include "converters/detection/siem_telemetry_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "product/detection/connector_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {


constexpr char kSourceFile[] = "siem_telemetry_settings_converter";
constexpr char kProfile[] = "SiemTelemetry";
constexpr std::int32_t kReadLine = 112;
constexpr std::int32_t kApplyLine = 160;

// The transports of a server record: 0 plain, 1 over TLS (both the compatible protocol 0), 2 the
// compatible protocol 2, 3 and above the compatible protocol 1.
constexpr std::uint32_t kTransportPlain = 0;
constexpr std::uint32_t kTransportTls = 1;
constexpr std::uint32_t kTransportTwo = 2;
constexpr std::uint32_t kTransportOther = 3;

std::uint32_t ProtocolOf(std::uint32_t transport) {
    if (transport <= kTransportTls) return 0;
    if (transport == kTransportTwo) return 2;
    return 1;
}

std::uint32_t TransportOf(std::uint32_t protocol, bool useTls) {
    if (protocol == 0) return useTls ? kTransportTls : kTransportPlain;
    return protocol == 2 ? kTransportTwo : kTransportOther;
}


}  // namespace

SiemTelemetry::Settings SiemTelemetrySettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<ProductTelemetrySettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    out.enabled = ReadProfileEnabled(data);
    out.serverCertificate = ReadFlagged(s, s.m_serverCertificate, s.m_serverCertificate);
    out.useClientPinnedCertificate = ReadSwitchByte(s, s.m_useClientPinnedCertificate);
    out.clientPKSPassword = ReadFlagged(s, s.m_clientCertificatePassword, s.m_clientCertificatePassword);
    out.clientPinnedCertificate = ReadFlagged(s, s.m_clientPinnedCertificate, s.m_clientPinnedCertificate);
    bool anyTls = false;
    out.siemServers.value.clear();
    out.siemServers.value.reserve(s.m_servers.size());
    for (const ProductTelemetryServer& server : s.m_servers) {
        SiemTelemetry::SiemServer element{};
        element.address = server.m_address;
        element.port = server.m_port;
        element.protocol = ProtocolOf(server.m_transport);
        anyTls = anyTls || server.m_transport == kTransportTls;
        out.siemServers.value.push_back(std::move(element));
    }
    TakeFlags(out.siemServers, s, s.m_servers);
    out.timeout = ReadFlagged(s, s.m_timeoutCopy, s.m_timeoutCopy);
    out.useTlsEncryption = ReadFlagged(s, s.m_servers, static_cast<bool_t>(anyTls));
    out.includeRules = ReadFlagged(s, s.m_includeRules, s.m_includeRules);
    out.excludeRules = ReadFlagged(s, s.m_excludeRules, s.m_excludeRules);
    const ProductTelemetryTransfer& transfer = s.m_transfer;
    out.eventTransferSettings.maximumDataTransferTime =
        ReadFlagged(transfer, transfer.m_maxDataTransferTime, transfer.m_maxDataTransferTime);
    // The protocol of the whole has no product field: each server carries its own.
    out.protocol = PolicyValue<SiemTelemetry::Protocol>{SiemTelemetry::Protocol{0}, false, false};
    return out;
}

void SiemTelemetrySettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<ProductTelemetrySettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    s.m_serverCertificate = in.serverCertificate.value;
    SetFlags(s, s.m_serverCertificate, in.serverCertificate);
    WriteSwitchByte(s, s.m_useClientPinnedCertificate, in.useClientPinnedCertificate);
    s.m_clientCertificatePassword = in.clientPKSPassword.value;
    SetFlags(s, s.m_clientCertificatePassword, in.clientPKSPassword);
    s.m_clientPinnedCertificate = in.clientPinnedCertificate.value;
    SetFlags(s, s.m_clientPinnedCertificate, in.clientPinnedCertificate);

    cVector<ProductTelemetryServer> servers;
    ThrowIfFailed(servers.reserve(static_cast<std::uint32_t>(in.siemServers.value.size())));
    for (const SiemTelemetry::SiemServer& element : in.siemServers.value) {
        ProductTelemetryServer server;
        server.m_address = element.address;
        server.m_port = element.port;
        server.m_transport = TransportOf(element.protocol, in.useTlsEncryption.value);
        PushBack(servers, server);
    }
    AssignList(s.m_servers, servers);
    SetFlags(s, s.m_servers, in.siemServers);

    WriteField(s, s.m_timeout, in.timeout.value, in.timeout);
    WriteField(s, s.m_timeoutCopy, in.timeout.value, in.timeout);
    s.m_excludeRules = in.excludeRules.value;
    SetFlags(s, s.m_excludeRules, in.excludeRules);
    s.m_includeRules = in.includeRules.value;
    SetFlags(s, s.m_includeRules, in.includeRules);
    ProductTelemetryTransfer& transfer = s.m_transfer;
    const auto& time = in.eventTransferSettings.maximumDataTransferTime;
    WriteField(transfer, transfer.m_maxDataTransferTime, time.value, time);
}

}  // namespace pex_settings_compatibility
