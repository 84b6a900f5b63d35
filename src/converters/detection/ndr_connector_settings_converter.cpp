#include "converters/detection/ndr_connector_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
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

using Transfer = NdrConnector::EventTransferSettings;
using ProductTransfer = ProductNdrEventTransferSettings;

using Ndr = NdrConnector::Settings;
using Record = TafaConnectorTaskSettings;

// The fields in the order of writing, in three runs: the key password (a secret) is written after
// the first and the server list after the second, and both stay code.
constexpr FieldRows kFirstRows{
    ProfileEnabledRow{&Ndr::enabled},
    CopyRow{&Ndr::serverCertificate, &Record::m_serverCertificate},
};
constexpr FieldRows kPinnedCertificateRows{
    CopyRow{&Ndr::clientPinnedCertificate, &Record::m_clientPinnedCertificate},
    SwitchRow{&Ndr::useClientPinnedCertificate, &Record::m_useClientPinnedCertificate},
};
// The endpoint type comes after the settings object's own fields and before the transfer limits,
// so that a type without a product value fails the apply with those fields written and the limits
// as they were. The transfer limits take their flags from the embedded record's own bitmaps.
constexpr FieldRows kConnectionRows{
    CopyRow{&Ndr::synchronizationPeriod, &Record::m_synchronizationPeriod},
    // The second time-out is written with the first and never read.
    TwinCopyRow{&Ndr::timeout, &Record::m_timeout, &Record::m_timeoutCopy},
    SwitchRow{&Ndr::useProxy, &Record::m_useProxy},
    CopyRow{&Ndr::connectorTaskName, &Record::m_connectorTaskName},
    EnumRow{&Ndr::endpointType, &Record::m_endpointType, kEndpointTypeRules},
    CompatPartRows{&Ndr::eventTransferSettings, FieldRows{
        EmbeddedRecordRows{&Record::m_transfer, FieldRows{
            CopyRow{&Transfer::maximumDataTransferTime, &ProductTransfer::m_maximumDataTransferTime},
            SwitchRow{&Transfer::useRequestCountLimits, &ProductTransfer::m_useRequestCountLimits},
            CopyRow{&Transfer::maximumNumberOfEventsInHour, &ProductTransfer::m_maximumNumberOfEventsInHour},
            CopyRow{&Transfer::eventLimitExceededPercentage, &ProductTransfer::m_eventLimitExceededPercentage},
            SwitchRow{&Transfer::collectTelemetry, &ProductTransfer::m_collectTelemetry},
        }},
    }},
};

}  // namespace

NdrConnector::Settings NdrConnectorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<TafaConnectorTaskSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    ReadRows(kFirstRows, ProfileFields(data, s), out);
    out.clientPKSPassword = ReadFlagged(s, s.m_clientPksPassword, s.m_clientPksPassword);
    ReadRows(kPinnedCertificateRows, RecordFields(s), out);
    out.ndrServers.value.clear();
    out.ndrServers.value.reserve(s.m_servers.size());
    for (const ProductNdrServer& server : s.m_servers) {
        NdrConnector::NdrServer element{};
        element.address = server.m_address;
        element.port = server.m_port;
        out.ndrServers.value.push_back(std::move(element));
    }
    TakeFlags(out.ndrServers, s, s.m_servers);
    ReadRows(kConnectionRows, RecordFields(s), out);
    return out;
}

void NdrConnectorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<TafaConnectorTaskSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    ApplyRows(kFirstRows, in, ProfileFieldsToWrite(data, s));
    s.m_clientPksPassword = zul::blob_t(in.clientPKSPassword.value);
    SetFlags(s, s.m_clientPksPassword, in.clientPKSPassword);
    ApplyRows(kPinnedCertificateRows, in, RecordFieldsToWrite(s));
    cVector<ProductNdrServer> servers;
    // The list grows on its own when the reservation fails; a failure to grow fails the call.
    static_cast<void>(servers.reserve(static_cast<std::uint32_t>(in.ndrServers.value.size())));
    for (const NdrConnector::NdrServer& element : in.ndrServers.value) {
        ProductNdrServer server;
        AssignText(server.m_address, element.address, server);
        server.m_port = element.port;
        PushBack(servers, server);
    }
    AssignList(s.m_servers, servers);
    SetFlags(s, s.m_servers, in.ndrServers);
    ApplyRows(kConnectionRows, in, RecordFieldsToWrite(s));
}

}  // namespace pex_settings_compatibility
