#include "converters/detection/siem_telemetry_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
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

using Siem = SiemTelemetry::Settings;

// The fields in the order of writing, in three runs: the key password (a secret) is written after
// the first and the server list after the second, and both stay code.
constexpr FieldRows kFirstRows{
    ProfileEnabledRow{&Siem::enabled},
    CopyRow{&Siem::serverCertificate, &ProductTelemetrySettings::m_serverCertificate},
    SwitchRow{&Siem::useClientPinnedCertificate, &ProductTelemetrySettings::m_useClientPinnedCertificate},
};
constexpr FieldRows kPinnedCertificateRows{
    CopyRow{&Siem::clientPinnedCertificate, &ProductTelemetrySettings::m_clientPinnedCertificate},
};
// The rules are JSON texts copied unchanged. The maximum data transfer time takes its flags from
// the embedded transfer record's own bitmaps.
constexpr FieldRows kTransferRows{
    // Both time-outs are written; the second one is read.
    TwinCopyRow{&Siem::timeout, &ProductTelemetrySettings::m_timeoutCopy, &ProductTelemetrySettings::m_timeout},
    CopyRow{&Siem::excludeRules, &ProductTelemetrySettings::m_excludeRules},
    CopyRow{&Siem::includeRules, &ProductTelemetrySettings::m_includeRules},
    CompatPartRows{&Siem::eventTransferSettings, FieldRows{
        EmbeddedRecordRows{&ProductTelemetrySettings::m_transfer, FieldRows{
            CopyRow{&SiemTelemetry::EventTransferSettings::maximumDataTransferTime,
                    &ProductTelemetryTransfer::m_maxDataTransferTime},
        }},
    }},
};

}  // namespace

SiemTelemetry::Settings SiemTelemetrySettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<ProductTelemetrySettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    ReadRows(kFirstRows, ProfileFields(data, s), out);
    out.clientPKSPassword = ReadFlagged(s, s.m_clientCertificatePassword, s.m_clientCertificatePassword);
    ReadRows(kPinnedCertificateRows, RecordFields(s), out);
    // The servers' transports also carry the use of TLS, which has no product field of its own
    // and reads with the list's flags.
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
    out.useTlsEncryption = ReadFlagged(s, s.m_servers, static_cast<bool_t>(anyTls));
    ReadRows(kTransferRows, RecordFields(s), out);
    // The protocol of the whole has no product field: each server carries its own.
    out.protocol = PolicyValue<SiemTelemetry::Protocol>{SiemTelemetry::Protocol{0}, false, false};
    return out;
}

void SiemTelemetrySettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<ProductTelemetrySettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    ApplyRows(kFirstRows, in, ProfileFieldsToWrite(data, s));
    s.m_clientCertificatePassword = in.clientPKSPassword.value;
    SetFlags(s, s.m_clientCertificatePassword, in.clientPKSPassword);
    ApplyRows(kPinnedCertificateRows, in, RecordFieldsToWrite(s));
    cVector<ProductTelemetryServer> servers;
    ThrowIfFailed(servers.reserve(static_cast<std::uint32_t>(in.siemServers.value.size())));
    for (const SiemTelemetry::SiemServer& element : in.siemServers.value) {
        ProductTelemetryServer server;
        AssignText(server.m_address, element.address, server);
        server.m_port = element.port;
        server.m_transport = TransportOf(element.protocol, in.useTlsEncryption.value);
        PushBack(servers, server);
    }
    AssignList(s.m_servers, servers);
    SetFlags(s, s.m_servers, in.siemServers);
    ApplyRows(kTransferRows, in, RecordFieldsToWrite(s));
}

}  // namespace pex_settings_compatibility
