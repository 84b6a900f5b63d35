#include "converters/detection/ndr_connector_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "product/detection/platform_link_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"

namespace product::ndr {
enum class EndpointType : std::uint32_t {};
}  // namespace product::ndr

ZUL_ENUM_TYPE_NAME(product::ndr::EndpointType, "xdr::tafa_connector::TafaConnectorTaskSettings::EndpointType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::NdrConnector::EndpointType,
                   "pex_settings_compatibility::NdrConnector::EndpointType");

namespace pex_settings_compatibility {

namespace {

using ProductEndpointType = product::ndr::EndpointType;

constexpr char kSourceFile[] = "ndr_connector_settings_converter";
constexpr char kProfile[] = "NdrConnector";
constexpr std::int32_t kReadLine = 52;
constexpr std::int32_t kApplyLine = 94;

constexpr ConversionRule<ProductEndpointType, NdrConnector::EndpointType> kEndpointTypeRules[] = {
    {ProductEndpointType{0}, NdrConnector::EndpointType{0}},
    {ProductEndpointType{1}, NdrConnector::EndpointType{1}},
};

template <class R>
PolicyValue<std::uint32_t> ReadWord(const R& record, const std::uint32_t& field) {
    return ReadFlagged(record, field, field);
}

}  // namespace

NdrConnector::Settings NdrConnectorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<TafaConnectorTaskSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    out.enabled = ReadProfileEnabled(data);
    out.ndrServers.value.clear();
    out.ndrServers.value.reserve(s.m_servers.size());
    for (const ProductNdrServer& server : s.m_servers) {
        NdrConnector::NdrServer element{};
        element.address = server.m_address;
        element.port = server.m_port;
        out.ndrServers.value.push_back(std::move(element));
    }
    TakeFlags(out.ndrServers, s, s.m_servers);
    out.serverCertificate = ReadFlagged(s, s.m_serverCertificate, s.m_serverCertificate);
    out.clientPKSPassword = ReadFlagged(s, s.m_clientPksPassword, s.m_clientPksPassword);
    out.clientPinnedCertificate = ReadFlagged(s, s.m_clientPinnedCertificate, s.m_clientPinnedCertificate);
    out.useClientPinnedCertificate = ReadSwitchByte(s, s.m_useClientPinnedCertificate);
    out.synchronizationPeriod = ReadWord(s, s.m_synchronizationPeriod);
    out.timeout = ReadWord(s, s.m_timeout);
    out.useProxy = ReadSwitchByte(s, s.m_useProxy);
    const ProductNdrEventTransferSettings& t = s.m_transfer;
    NdrConnector::EventTransferSettings& transfer = out.eventTransferSettings;
    transfer.maximumDataTransferTime = ReadWord(t, t.m_maximumDataTransferTime);
    transfer.useRequestCountLimits = ReadSwitchByte(t, t.m_useRequestCountLimits);
    transfer.maximumNumberOfEventsInHour = ReadWord(t, t.m_maximumNumberOfEventsInHour);
    transfer.eventLimitExceededPercentage = ReadWord(t, t.m_eventLimitExceededPercentage);
    transfer.collectTelemetry = ReadSwitchByte(t, t.m_collectTelemetry);
    out.connectorTaskName = ReadFlagged(s, s.m_connectorTaskName, s.m_connectorTaskName);
    out.endpointType = ReadFlagged(s, s.m_endpointType,
                                   ConvertEnum(kEndpointTypeRules, ProductEndpointType{s.m_endpointType}));
    return out;
}

void NdrConnectorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<TafaConnectorTaskSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    s.m_serverCertificate = in.serverCertificate.value;
    SetFlags(s, s.m_serverCertificate, in.serverCertificate);
    s.m_clientPksPassword = zul::blob_t(in.clientPKSPassword.value);
    SetFlags(s, s.m_clientPksPassword, in.clientPKSPassword);
    s.m_clientPinnedCertificate = in.clientPinnedCertificate.value;
    SetFlags(s, s.m_clientPinnedCertificate, in.clientPinnedCertificate);
    WriteSwitchByte(s, s.m_useClientPinnedCertificate, in.useClientPinnedCertificate);

    cVector<ProductNdrServer> servers;
    // The list grows on its own when the reservation fails; a failure to grow fails the call.
    static_cast<void>(servers.reserve(static_cast<std::uint32_t>(in.ndrServers.value.size())));
    for (const NdrConnector::NdrServer& element : in.ndrServers.value) {
        ProductNdrServer server;
        server.m_address = element.address;
        server.m_port = element.port;
        PushBack(servers, server);
    }
    AssignList(s.m_servers, servers);
    SetFlags(s, s.m_servers, in.ndrServers);

    WriteField(s, s.m_synchronizationPeriod, in.synchronizationPeriod.value, in.synchronizationPeriod);
    WriteField(s, s.m_timeoutCopy, in.timeout.value, in.timeout);
    WriteField(s, s.m_timeout, in.timeout.value, in.timeout);
    WriteSwitchByte(s, s.m_useProxy, in.useProxy);
    s.m_connectorTaskName = in.connectorTaskName.value;
    SetFlags(s, s.m_connectorTaskName, in.connectorTaskName);
    WriteField(s, s.m_endpointType, static_cast<std::uint32_t>(ConvertEnum(kEndpointTypeRules, in.endpointType.value)),
               in.endpointType);

    ProductNdrEventTransferSettings& t = s.m_transfer;
    const NdrConnector::EventTransferSettings& transfer = in.eventTransferSettings;
    WriteField(t, t.m_maximumDataTransferTime, transfer.maximumDataTransferTime.value,
               transfer.maximumDataTransferTime);
    WriteSwitchByte(t, t.m_useRequestCountLimits, transfer.useRequestCountLimits);
    WriteField(t, t.m_maximumNumberOfEventsInHour, transfer.maximumNumberOfEventsInHour.value,
               transfer.maximumNumberOfEventsInHour);
    WriteField(t, t.m_eventLimitExceededPercentage, transfer.eventLimitExceededPercentage.value,
               transfer.eventLimitExceededPercentage);
    WriteSwitchByte(t, t.m_collectTelemetry, transfer.collectTelemetry);
}

}  // namespace pex_settings_compatibility
