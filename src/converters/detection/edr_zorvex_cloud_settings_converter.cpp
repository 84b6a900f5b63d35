#include "converters/detection/edr_zorvex_cloud_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "product/detection/connector_records.h"
#include "product/detection/edr_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

using zul::types::vector_t;

constexpr char kSourceFile[] = "edr_zorvex_cloud_settings_converter";
constexpr char kCloudProfile[] = "EdrZorvexCloud";
constexpr char kConnectorProfile[] = "CloudXdrConnector";
constexpr char kTelemetryProfile[] = "EdrTelemetryCloudXdr";
constexpr std::int32_t kReadLines[] = {140, 143, 146};
constexpr std::int32_t kApplyLines[] = {231, 234, 237};

template <class R>
PolicyValue<std::int32_t> ReadSigned(const R& record, const std::uint32_t& field) {
    return ReadFlagged(record, field, static_cast<std::int32_t>(field));
}
template <class R>
void WriteBool(R& record, std::uint8_t& field, const PolicyValue<bool_t>& value) {
    WriteField(record, field, ToByte(value.value), value);
}
template <class R>
void WriteSigned(R& record, std::uint32_t& field, const PolicyValue<std::int32_t>& value) {
    WriteField(record, field, static_cast<std::uint32_t>(value.value), value);
}
template <class R, class F, class T>
void WriteWhole(R& record, F& field, const PolicyValue<T>& value) {
    field = value.value;
    SetFlags(record, field, value);
}

void ReadConnector(const cTmProfileData& data, const ProductConnectorSettings& c,
                   EdrZorvexCloud::CloudXdrSettings& out) {
    out.enabled = ReadProfileEnabled(data);
    out.serverCertificate = ReadFlagged(c, c.m_serverCertificate, c.m_serverCertificate);
    out.clientPKSPassword = ReadFlagged(c, c.m_clientCertificatePassword, c.m_clientCertificatePassword);
    out.useClientPinnedCertificate = ReadSwitchByte(c, c.m_useClientPinnedCertificate);
    out.clientPinnedCertificate = ReadFlagged(c, c.m_clientPinnedCertificate, c.m_clientPinnedCertificate);
    for (const ProductServerAddress& address : c.m_servers) {
        EdrZorvexCloud::CloudXdrServer element{};
        element.address = address.m_address;
        element.port = static_cast<std::int32_t>(address.m_port);
        out.cloudXdrServers.value.push_back(std::move(element));
    }
    TakeFlags(out.cloudXdrServers, c, c.m_servers);
    out.synchonizationPeriod = ReadSigned(c, c.m_synchronizationPeriod);
    out.timeout = ReadFlagged(c, c.m_timeoutCopy, c.m_timeoutCopy);
    out.useProxy = ReadSwitchByte(c, c.m_useProxy);
    out.useTunnelServer = ReadSwitchByte(c, c.m_useTunnelServer);
    // The tunnel record has no bitmaps: both parts carry the flags of the record as a whole.
    out.tunnelServer.address = ReadFlagged(c, c.m_tunnelServer, c.m_tunnelServer.m_address);
    out.tunnelServer.port = ReadFlagged(c, c.m_tunnelServer, static_cast<std::int32_t>(c.m_tunnelServer.m_port));
    const ProductConnectorTransfer& t = c.m_transfer;
    auto& e = out.eventTransferSettings;
    e.maximumDataTransferTime = ReadSigned(t, t.m_maxDataTransferTime);
    e.useRequestCountLimits = ReadSwitchByte(t, t.m_useRequestCountLimits);
    e.maximumNumberOfEventsInHour = ReadSigned(t, t.m_maxEventsInHour);
    e.eventLimitExceededPercentage = ReadSigned(t, t.m_eventLimitExceededPercentage);
    e.collectTelemetry = ReadSwitchByte(t, t.m_collectTelemetry);
    e.maxPacketsInFallbackSendIteration =
        ReadFlagged(t, t.m_maxPacketsInFallbackIteration, t.m_maxPacketsInFallbackIteration);
}

void ReadTelemetry(const cTmProfileData& data, const ProductTelemetrySettings& s,
                   EdrZorvexCloud::CloudXdrEdrTelemetrySettings& out) {
    out.enabled = ReadProfileEnabled(data);
    for (const ProductTelemetryServer& server : s.m_servers) {
        EdrZorvexCloud::EdrTelemetryServer element{};
        element.address = server.m_address;
        element.port = static_cast<std::int32_t>(server.m_port);
        out.edrTelemetryServers.value.push_back(std::move(element));
    }
    TakeFlags(out.edrTelemetryServers, s, s.m_servers);
    out.serverCertificate = ReadFlagged(s, s.m_serverCertificate, s.m_serverCertificate);
    out.clientPKSPassword = ReadFlagged(s, s.m_clientCertificatePassword, s.m_clientCertificatePassword);
    out.clientPinnedCertificate = ReadFlagged(s, s.m_clientPinnedCertificate, s.m_clientPinnedCertificate);
    out.useClientPinnedCertificate = ReadSwitchByte(s, s.m_useClientPinnedCertificate);
    out.persistentDataPath = ReadFlagged(s, s.m_persistentDataPath, s.m_persistentDataPath);
    out.timeout = ReadFlagged(s, s.m_timeoutCopy, s.m_timeoutCopy);
    out.useProxy = ReadSwitchByte(s, s.m_useProxy);
    const ProductTelemetryTransfer& x = s.m_transfer;
    const ProductTelemetryLimits& l = s.m_limits;
    auto& e = out.eventTransferSettings;
    e.maximumDataTransferTime = ReadSigned(x, x.m_maxDataTransferTime);
    e.maximumNumberOfEventsInPackage = ReadSigned(x, x.m_maxEventsInPackage);
    e.minPacketsInFallbackSendIteration =
        ReadFlagged(x, x.m_minPacketsInFallbackIteration, x.m_minPacketsInFallbackIteration);
    e.maxPacketsInFallbackSendIteration =
        ReadFlagged(x, x.m_maxPacketsInFallbackIteration, x.m_maxPacketsInFallbackIteration);
    e.useRequestCountLimits = ReadSwitchByte(l, l.m_useRequestCountLimits);
    e.maximumNumberOfEventsInHour = ReadSigned(l, l.m_maxEventsInHour);
    e.eventLimitExceededPercentage = ReadSigned(l, l.m_eventLimitExceededPercentage);
    e.onlyTaggedEvents = PolicyValue<bool_t>{false, false, false};
    for (const ProductTelemetryEventType& type : s.m_eventTypes) {
        EdrZorvexCloud::CollectEventType element{};
        element.type = type.m_type;
        element.collect = type.m_collect != 0;
        out.eventTypes.value.push_back(std::move(element));
    }
    TakeFlags(out.eventTypes, s, s.m_eventTypes);
    out.excludeRules = ReadFlagged(s, s.m_excludeRules, s.m_excludeRules);
    out.includeRules = ReadFlagged(s, s.m_includeRules, s.m_includeRules);
    out.useTcpTunnel = ReadSwitchByte(s, s.m_useTcpTunnel);
    out.tunnel.address = PolicyValue<zul::string16_t>{s.m_tcpTunnel.m_address, false, false};
    out.tunnel.port = PolicyValue<std::int32_t>{static_cast<std::int32_t>(s.m_tcpTunnel.m_port), false, false};
    out.useAgreements = ReadSwitchByte(s, s.m_useAgreements);
    for (const zul::string8_t& agreement : s.m_agreements) out.agreements.value.push_back(agreement);
    TakeFlags(out.agreements, s, s.m_agreements);
}

void WriteConnector(const EdrZorvexCloud::CloudXdrSettings& in, ProductConnectorSettings& c) {
    WriteWhole(c, c.m_serverCertificate, in.serverCertificate);
    WriteWhole(c, c.m_clientCertificatePassword, in.clientPKSPassword);
    WriteWhole(c, c.m_clientPinnedCertificate, in.clientPinnedCertificate);
    WriteBool(c, c.m_useClientPinnedCertificate, in.useClientPinnedCertificate);
    cVector<ProductServerAddress> servers;
    ThrowIfFailed(servers.reserve(static_cast<std::uint32_t>(in.cloudXdrServers.value.size())));
    for (const EdrZorvexCloud::CloudXdrServer& element : in.cloudXdrServers.value) {
        ProductServerAddress address;
        address.m_address = element.address;
        address.m_port = static_cast<std::uint32_t>(element.port);
        PushBack(servers, address);
    }
    AssignList(c.m_servers, servers);
    SetFlags(c, c.m_servers, in.cloudXdrServers);
    WriteSigned(c, c.m_synchronizationPeriod, in.synchonizationPeriod);
    WriteField(c, c.m_timeout, in.timeout.value, in.timeout);
    WriteField(c, c.m_timeoutCopy, in.timeout.value, in.timeout);
    WriteBool(c, c.m_useProxy, in.useProxy);
    const auto& telemetryOn = in.edrTelemetrySettings.enabled;
    WriteField(c, c.m_connectorMode, telemetryOn.value ? 1u : 0u, telemetryOn);
    WriteBool(c, c.m_useTunnelServer, in.useTunnelServer);
    c.m_tunnelServer.m_address = in.tunnelServer.address.value;
    c.m_tunnelServer.m_port = static_cast<std::uint32_t>(in.tunnelServer.port.value);
    SetFlags(c, c.m_tunnelServer, in.tunnelServer.address);
    ProductConnectorTransfer& t = c.m_transfer;
    const auto& e = in.eventTransferSettings;
    WriteSigned(t, t.m_maxDataTransferTime, e.maximumDataTransferTime);
    WriteBool(t, t.m_useRequestCountLimits, e.useRequestCountLimits);
    WriteSigned(t, t.m_maxEventsInHour, e.maximumNumberOfEventsInHour);
    WriteSigned(t, t.m_eventLimitExceededPercentage, e.eventLimitExceededPercentage);
    WriteBool(t, t.m_collectTelemetry, e.collectTelemetry);
    WriteField(t, t.m_maxPacketsInFallbackIteration, e.maxPacketsInFallbackSendIteration.value,
               e.maxPacketsInFallbackSendIteration);
}

void WriteTelemetry(const EdrZorvexCloud::CloudXdrEdrTelemetrySettings& in, ProductTelemetrySettings& s) {
    cVector<ProductTelemetryServer> servers;
    ThrowIfFailed(servers.reserve(static_cast<std::uint32_t>(in.edrTelemetryServers.value.size())));
    for (const EdrZorvexCloud::EdrTelemetryServer& element : in.edrTelemetryServers.value) {
        ProductTelemetryServer server;  // transport 2
        server.m_address = element.address;
        server.m_port = static_cast<std::uint32_t>(element.port);
        PushBack(servers, server);
    }
    AssignList(s.m_servers, servers);
    SetFlags(s, s.m_servers, in.edrTelemetryServers);
    WriteWhole(s, s.m_serverCertificate, in.serverCertificate);
    WriteWhole(s, s.m_clientCertificatePassword, in.clientPKSPassword);
    WriteWhole(s, s.m_clientPinnedCertificate, in.clientPinnedCertificate);
    WriteBool(s, s.m_useClientPinnedCertificate, in.useClientPinnedCertificate);
    WriteWhole(s, s.m_persistentDataPath, in.persistentDataPath);
    WriteField(s, s.m_timeout, in.timeout.value, in.timeout);
    WriteField(s, s.m_timeoutCopy, in.timeout.value, in.timeout);
    WriteBool(s, s.m_useProxy, in.useProxy);
    cVector<ProductTelemetryEventType> types;
    ThrowIfFailed(types.reserve(static_cast<std::uint32_t>(in.eventTypes.value.size())));
    for (const EdrZorvexCloud::CollectEventType& element : in.eventTypes.value) {
        ProductTelemetryEventType type;
        type.m_type = element.type;
        type.m_collect = ToByte(element.collect);
        PushBack(types, type);
    }
    AssignList(s.m_eventTypes, types);
    SetFlags(s, s.m_eventTypes, in.eventTypes);
    WriteWhole(s, s.m_excludeRules, in.excludeRules);
    WriteWhole(s, s.m_includeRules, in.includeRules);
    ProductTelemetryTransfer& x = s.m_transfer;
    const auto& e = in.eventTransferSettings;
    WriteSigned(x, x.m_maxDataTransferTime, e.maximumDataTransferTime);
    WriteSigned(x, x.m_maxEventsInPackage, e.maximumNumberOfEventsInPackage);
    WriteField(x, x.m_minPacketsInFallbackIteration, e.minPacketsInFallbackSendIteration.value,
               e.minPacketsInFallbackSendIteration);
    WriteField(x, x.m_maxPacketsInFallbackIteration, e.maxPacketsInFallbackSendIteration.value,
               e.maxPacketsInFallbackSendIteration);
    ProductTelemetryLimits& l = s.m_limits;
    WriteBool(l, l.m_useRequestCountLimits, e.useRequestCountLimits);
    WriteSigned(l, l.m_maxEventsInHour, e.maximumNumberOfEventsInHour);
    WriteSigned(l, l.m_eventLimitExceededPercentage, e.eventLimitExceededPercentage);
    WriteBool(s, s.m_useTcpTunnel, in.useTcpTunnel);
    s.m_tcpTunnel.m_address = in.tunnel.address.value;
    s.m_tcpTunnel.m_port = static_cast<std::uint32_t>(in.tunnel.port.value);
    WriteBool(s, s.m_useAgreements, in.useAgreements);
    cVector<zul::string8_t> agreements;
    ThrowIfFailed(agreements.reserve(static_cast<std::uint32_t>(in.agreements.value.size())));
    for (const zul::string8_t& agreement : in.agreements.value) PushBack(agreements, agreement);
    AssignList(s.m_agreements, agreements);
    SetFlags(s, s.m_agreements, in.agreements);
}

}  // namespace

EdrZorvexCloud::Settings EdrZorvexCloudSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& cloudData = reader[zul::string8_t(kCloudProfile)].m_data;
    const auto* cloud =
        tessel::RecordCast<ProductEdrCloudSettings>(static_cast<const zul::SerializableObject*>(cloudData.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadLines[0], cloud != nullptr);
    const cTmProfileData& connectorData = reader[zul::string8_t(kConnectorProfile)].m_data;
    const auto* connector = tessel::RecordCast<ProductConnectorSettings>(
        static_cast<const zul::SerializableObject*>(connectorData.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadLines[1], connector != nullptr);
    const cTmProfileData& telemetryData = reader[zul::string8_t(kTelemetryProfile)].m_data;
    const auto* telemetry = tessel::RecordCast<ProductTelemetrySettings>(
        static_cast<const zul::SerializableObject*>(telemetryData.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadLines[2], telemetry != nullptr);

    Settings out{};
    for (const ProductAgreement& agreement : cloud->m_agreements)
        out.agreements.value.push_back(ToString16(agreement.m_text));
    TakeFlags(out.agreements, *cloud, cloud->m_agreements);
    out.disabledByCloudXdr =
        ReadFlagged(*cloud, cloud->m_disabledByCloud, static_cast<bool_t>(cloud->m_disabledByCloud != 0));
    ReadConnector(connectorData, *connector, out.cloudXdrSettings);
    ReadTelemetry(telemetryData, *telemetry, out.cloudXdrSettings.edrTelemetrySettings);
    return out;
}

void EdrZorvexCloudSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& cloudData = storage[zul::string8_t(kCloudProfile)].m_data;
    auto* cloud = tessel::RecordCast<ProductEdrCloudSettings>(cloudData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyLines[0], cloud != nullptr);
    cTmProfileData& connectorData = storage[zul::string8_t(kConnectorProfile)].m_data;
    auto* connector = tessel::RecordCast<ProductConnectorSettings>(connectorData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyLines[1], connector != nullptr);
    cTmProfileData& telemetryData = storage[zul::string8_t(kTelemetryProfile)].m_data;
    auto* telemetry = tessel::RecordCast<ProductTelemetrySettings>(telemetryData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyLines[2], telemetry != nullptr);

    // The edition runs unless the cloud disabled it; the profile keeps its own flags.
    const PolicyValue<bool_t> cloudFlags = ReadProfileEnabled(cloudData);
    WriteProfileEnabled(cloudData, !in.disabledByCloudXdr.value, cloudFlags.mandatory, cloudFlags.locked);
    cVector<ProductAgreement> agreements;
    ThrowIfFailed(agreements.reserve(static_cast<std::uint32_t>(in.agreements.value.size())));
    for (const zul::string16_t& text : in.agreements.value) {
        ProductAgreement agreement;
        AssignText(agreement.m_text, text);
        PushBack(agreements, agreement);
    }
    AssignList(cloud->m_agreements, agreements);
    SetFlags(*cloud, cloud->m_agreements, in.agreements);
    WriteField(*cloud, cloud->m_disabledByCloud, ToWord(in.disabledByCloudXdr.value), in.disabledByCloudXdr);

    const auto& c = in.cloudXdrSettings;
    WriteProfileEnabled(connectorData, c.enabled.value, c.enabled.mandatory, c.enabled.locked);
    const auto& t = c.edrTelemetrySettings;
    WriteProfileEnabled(telemetryData, t.enabled.value, t.enabled.mandatory, t.enabled.locked);
    WriteConnector(c, *connector);
    WriteTelemetry(t, *telemetry);
}

}  // namespace pex_settings_compatibility
