/*
 * Translates one settings structure to and from the records of three profiles: the edition itself,
 * its connection to the cloud and the telemetry sent there. Plain fields run through constexpr row
 * tables that serve both directions, while secrets, lists and the telemetry tunnel are handled in
 * code between the runs. Reading fetches and checks the three records first, then fills one
 * structure in which the telemetry is nested inside the connector's part. Applying makes the same
 * checks before it writes a field, then writes the edition, both profile switches, the connector
 * and the telemetry, in that order.
 */
#include "converters/detection/edr_zorvex_cloud_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/detection/connector_records.h"
#include "product/detection/edr_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

using zul::types::vector_t;

// Given to ZUL_CHECK_AT with a number from the two tables below. Those numbers are fixed and do
// not follow the lines of this source when it is edited.
constexpr char kSourceFile[] = "edr_zorvex_cloud_settings_converter";
// The same three names stand in the header's GetDependentProfiles. A name changed in one place
// only would leave the two disagreeing about which profiles this converter uses.
constexpr char kCloudProfile[] = "EdrZorvexCloud";
constexpr char kConnectorProfile[] = "CloudXdrConnector";
constexpr char kTelemetryProfile[] = "EdrTelemetryCloudXdr";
// Both tables are indexed by profile: 0 for the edition, 1 for the connector, 2 for the telemetry.
// The number in a failed check therefore tells the profile and also whether it was read or
// applied.
constexpr std::int32_t kReadLines[] = {140, 143, 146};
constexpr std::int32_t kApplyLines[] = {231, 234, 237};

// A value copied whole (a blob, a text: one with a zero character is refused), then the flags
// of its bytes.
template <class R, class F, class T>
void WriteWhole(R& record, F& field, const PolicyValue<T>& value) {
    // The test is compiled for string fields only, since a blob may hold any byte. It stands
    // before the assignment, so a refused text leaves the field and its flags as they were.
    if constexpr (std::is_same_v<F, zul::string16_t> || std::is_same_v<F, zul::string8_t>)
        RequireWholeText(value.value, TextField(record, &field));
    field = value.value;
    SetFlags(record, field, value);
}

using Cloud = EdrZorvexCloud::Settings;
using Connector = EdrZorvexCloud::CloudXdrSettings;
using ConnectorTransfer = EdrZorvexCloud::EventTransferSettings;
using Telemetry = EdrZorvexCloud::CloudXdrEdrTelemetrySettings;
using TelemetryTransfer = EdrZorvexCloud::EdrTelemetryEventTransferSettings;

// The edition's own fields: the agreements (a list) and its running state (written from the
// disabled switch) stay code.
constexpr FieldRows kCloudRows{
    SwitchRow{&Cloud::disabledByCloudXdr, &ProductEdrCloudSettings::m_disabledByCloud},
};

// The profile switches of the connector and of the telemetry, written one after the other before
// either record's fields.
constexpr FieldRows kConnectorSwitchRows{
    ProfileEnabledRow{&Connector::enabled},
};
// The telemetry's switch reaches two profiles on a write: its own through this row, and the
// connector's as m_connectorMode in WriteConnector. It is read back from its own profile alone.
constexpr FieldRows kTelemetrySwitchRows{
    ProfileEnabledRow{&Telemetry::enabled},
};

// The connection to the cloud in the order of writing, in four runs: the key password (a secret),
// the server list and the connector's mode (from the telemetry's switch, never read) are written
// between them and stay code. Both time-outs are written, the second one is read. The transfer
// limits take their flags from the embedded record's own bitmaps.
constexpr FieldRows kConnectorCertificateRows{
    CopyRow{&Connector::serverCertificate, &ProductConnectorSettings::m_serverCertificate},
};
constexpr FieldRows kConnectorPinnedRows{
    CopyRow{&Connector::clientPinnedCertificate, &ProductConnectorSettings::m_clientPinnedCertificate},
    SwitchRow{&Connector::useClientPinnedCertificate, &ProductConnectorSettings::m_useClientPinnedCertificate},
};
constexpr FieldRows kConnectorLinkRows{
    NumberRow{&Connector::synchonizationPeriod, &ProductConnectorSettings::m_synchronizationPeriod},
    TwinCopyRow{&Connector::timeout, &ProductConnectorSettings::m_timeoutCopy, &ProductConnectorSettings::m_timeout},
    SwitchRow{&Connector::useProxy, &ProductConnectorSettings::m_useProxy},
};
// The tunnel record has no bitmaps: to the connector it is one leaf, whose flags both parts read
// and which takes the address's flags.
constexpr FieldRows kConnectorTunnelRows{
    SwitchRow{&Connector::useTunnelServer, &ProductConnectorSettings::m_useTunnelServer},
    CompatPartRows{&Connector::tunnelServer, FieldRows{
        LeafRows{&ProductConnectorSettings::m_tunnelServer, FieldRows{
            CopyRow{&EdrZorvexCloud::TunnelServer::address, &ProductServerAddress::m_address},
            NumberRow{&EdrZorvexCloud::TunnelServer::port, &ProductServerAddress::m_port},
        }, LeafFlagsFrom{&EdrZorvexCloud::TunnelServer::address}},
    }},
    CompatPartRows{&Connector::eventTransferSettings, FieldRows{
        EmbeddedRecordRows{&ProductConnectorSettings::m_transfer, FieldRows{
            NumberRow{&ConnectorTransfer::maximumDataTransferTime, &ProductConnectorTransfer::m_maxDataTransferTime},
            SwitchRow{&ConnectorTransfer::useRequestCountLimits, &ProductConnectorTransfer::m_useRequestCountLimits},
            NumberRow{&ConnectorTransfer::maximumNumberOfEventsInHour, &ProductConnectorTransfer::m_maxEventsInHour},
            NumberRow{&ConnectorTransfer::eventLimitExceededPercentage,
                      &ProductConnectorTransfer::m_eventLimitExceededPercentage},
            SwitchRow{&ConnectorTransfer::collectTelemetry, &ProductConnectorTransfer::m_collectTelemetry},
            CopyRow{&ConnectorTransfer::maxPacketsInFallbackSendIteration,
                    &ProductConnectorTransfer::m_maxPacketsInFallbackIteration},
        }},
    }},
};

// The telemetry sent to the cloud in the order of writing, in four runs: the server list first,
// then between the runs the key password, the event types, and the tunnel (written and read
// without flags), and the agreements last; all of these stay code. Its transfer settings come
// from two embedded records with bitmaps of their own, the transfer and the request limits.
constexpr FieldRows kTelemetryCertificateRows{
    CopyRow{&Telemetry::serverCertificate, &ProductTelemetrySettings::m_serverCertificate},
};
// The pinned certificate shares a run with the link fields because nothing handled in code comes
// between them. In the connector the server list does, so there the same fields are split over two
// runs.
constexpr FieldRows kTelemetryLinkRows{
    CopyRow{&Telemetry::clientPinnedCertificate, &ProductTelemetrySettings::m_clientPinnedCertificate},
    SwitchRow{&Telemetry::useClientPinnedCertificate, &ProductTelemetrySettings::m_useClientPinnedCertificate},
    CopyRow{&Telemetry::persistentDataPath, &ProductTelemetrySettings::m_persistentDataPath},
    TwinCopyRow{&Telemetry::timeout, &ProductTelemetrySettings::m_timeoutCopy, &ProductTelemetrySettings::m_timeout},
    SwitchRow{&Telemetry::useProxy, &ProductTelemetrySettings::m_useProxy},
};
// One part of the structure, eventTransferSettings, is spread over two embedded records,
// m_transfer and m_limits. Its onlyTaggedEvents has no row: ReadTelemetry sets it in code, and a
// write leaves it out.
constexpr FieldRows kTelemetryTransferRows{
    CopyRow{&Telemetry::excludeRules, &ProductTelemetrySettings::m_excludeRules},
    CopyRow{&Telemetry::includeRules, &ProductTelemetrySettings::m_includeRules},
    CompatPartRows{&Telemetry::eventTransferSettings, FieldRows{
        EmbeddedRecordRows{&ProductTelemetrySettings::m_transfer, FieldRows{
            NumberRow{&TelemetryTransfer::maximumDataTransferTime, &ProductTelemetryTransfer::m_maxDataTransferTime},
            NumberRow{&TelemetryTransfer::maximumNumberOfEventsInPackage,
                      &ProductTelemetryTransfer::m_maxEventsInPackage},
            CopyRow{&TelemetryTransfer::minPacketsInFallbackSendIteration,
                    &ProductTelemetryTransfer::m_minPacketsInFallbackIteration},
            CopyRow{&TelemetryTransfer::maxPacketsInFallbackSendIteration,
                    &ProductTelemetryTransfer::m_maxPacketsInFallbackIteration},
        }},
        EmbeddedRecordRows{&ProductTelemetrySettings::m_limits, FieldRows{
            SwitchRow{&TelemetryTransfer::useRequestCountLimits, &ProductTelemetryLimits::m_useRequestCountLimits},
            NumberRow{&TelemetryTransfer::maximumNumberOfEventsInHour, &ProductTelemetryLimits::m_maxEventsInHour},
            NumberRow{&TelemetryTransfer::eventLimitExceededPercentage,
                      &ProductTelemetryLimits::m_eventLimitExceededPercentage},
        }},
    }},
    SwitchRow{&Telemetry::useTcpTunnel, &ProductTelemetrySettings::m_useTcpTunnel},
};
// A run of its own, because the switch is written after the tunnel and before the list of
// agreements, and both of those are code.
constexpr FieldRows kTelemetryAgreementRows{
    SwitchRow{&Telemetry::useAgreements, &ProductTelemetrySettings::m_useAgreements},
};

// Fills the connector's part from two sources: the switch from the profile data, everything else
// from the record. It leaves edrTelemetrySettings alone, which ReadTelemetry fills from another
// profile, so m_connectorMode is not consulted here.
void ReadConnector(const cTmProfileData& data, const ProductConnectorSettings& c, Connector& out) {
    ReadRows(kConnectorSwitchRows, ProfileDataFields(data), out);
    ReadRows(kConnectorCertificateRows, RecordFields(c), out);
    out.clientPKSPassword = ReadFlagged(c, c.m_clientCertificatePassword, c.m_clientCertificatePassword);
    ReadRows(kConnectorPinnedRows, RecordFields(c), out);
    // The elements are copied without flags, for these belong to the list as a whole and are taken
    // from m_servers after the loop. An empty list thus still brings its mandatory and locked
    // marks.
    for (const ProductServerAddress& address : c.m_servers) {
        EdrZorvexCloud::CloudXdrServer element{};
        element.address = address.m_address;
        // Cast to signed here and to unsigned in WriteConnector. The two casts undo each other, so
        // a port of 443 comes back as 443.
        element.port = static_cast<std::int32_t>(address.m_port);
        out.cloudXdrServers.value.push_back(std::move(element));
    }
    TakeFlags(out.cloudXdrServers, c, c.m_servers);
    ReadRows(kConnectorLinkRows, RecordFields(c), out);
    ReadRows(kConnectorTunnelRows, RecordFields(c), out);
}

// Goes through the fields in the order in which WriteTelemetry writes them, so the two can be
// compared step by step. Only the switch differs: it is read here but written by ApplySettings,
// ahead of both records.
void ReadTelemetry(const cTmProfileData& data, const ProductTelemetrySettings& s, Telemetry& out) {
    ReadRows(kTelemetrySwitchRows, ProfileDataFields(data), out);
    for (const ProductTelemetryServer& server : s.m_servers) {
        EdrZorvexCloud::EdrTelemetryServer element{};
        element.address = server.m_address;
        element.port = static_cast<std::int32_t>(server.m_port);
        out.edrTelemetryServers.value.push_back(std::move(element));
    }
    TakeFlags(out.edrTelemetryServers, s, s.m_servers);
    ReadRows(kTelemetryCertificateRows, RecordFields(s), out);
    out.clientPKSPassword = ReadFlagged(s, s.m_clientCertificatePassword, s.m_clientCertificatePassword);
    ReadRows(kTelemetryLinkRows, RecordFields(s), out);
    for (const ProductTelemetryEventType& type : s.m_eventTypes) {
        EdrZorvexCloud::CollectEventType element{};
        element.type = type.m_type;
        // Any nonzero number counts as collected. The way back stores what ToByte makes of the
        // switch, not the number that was read.
        element.collect = type.m_collect != 0;
        out.eventTypes.value.push_back(std::move(element));
    }
    TakeFlags(out.eventTypes, s, s.m_eventTypes);
    ReadRows(kTelemetryTransferRows, RecordFields(s), out);
    // Only tagged events has no product field here.
    out.eventTransferSettings.onlyTaggedEvents = PolicyValue<bool_t>{false, false, false};
    // Both tunnel values are given cleared mandatory and locked flags, whatever the record holds
    // for them. WriteTelemetry matches this by setting no flags for the tunnel.
    out.tunnel.address = PolicyValue<zul::string16_t>{s.m_tcpTunnel.m_address, false, false};
    out.tunnel.port = PolicyValue<std::int32_t>{static_cast<std::int32_t>(s.m_tcpTunnel.m_port), false, false};
    ReadRows(kTelemetryAgreementRows, RecordFields(s), out);
    // These agreements are 8-bit strings on both sides and are copied as they are. The edition's
    // own agreements in GetSettings are records whose text goes through ToString16.
    for (const zul::string8_t& agreement : s.m_agreements) out.agreements.value.push_back(agreement);
    TakeFlags(out.agreements, s, s.m_agreements);
}

// Writes the record only; the profile's switch has been written by ApplySettings before this call.
// Fields are written directly into the record, so when a later step throws, the earlier ones stay
// written.
void WriteConnector(const Connector& in, ProductConnectorSettings& c) {
    ApplyRows(kConnectorCertificateRows, in, RecordFieldsToWrite(c));
    WriteWhole(c, c.m_clientCertificatePassword, in.clientPKSPassword);
    ApplyRows(kConnectorPinnedRows, in, RecordFieldsToWrite(c));
    // The new list is built aside and handed over once it is complete. A server whose address is
    // refused therefore leaves m_servers and its flags as they were.
    cVector<ProductServerAddress> servers;
    ThrowIfFailed(servers.reserve(static_cast<std::uint32_t>(in.cloudXdrServers.value.size())));
    for (const EdrZorvexCloud::CloudXdrServer& element : in.cloudXdrServers.value) {
        ProductServerAddress address;
        AssignText(address.m_address, element.address, address);
        address.m_port = static_cast<std::uint32_t>(element.port);
        PushBack(servers, address);
    }
    AssignList(c.m_servers, servers);
    SetFlags(c, c.m_servers, in.cloudXdrServers);
    ApplyRows(kConnectorLinkRows, in, RecordFieldsToWrite(c));
    // The mode is derived, not given: telemetry on stores 1, telemetry off stores 0. It also takes
    // the switch's flags, so a locked telemetry switch gives a locked mode.
    const auto& telemetryOn = in.edrTelemetrySettings.enabled;
    WriteField(c, c.m_connectorMode, telemetryOn.value ? 1u : 0u, telemetryOn);
    ApplyRows(kConnectorTunnelRows, in, RecordFieldsToWrite(c));
}

// Each of the three lists is built aside and replaces its stored one only when all its elements
// have been converted. This holds list by list: a refused event type comes too late to keep the
// old servers.
void WriteTelemetry(const Telemetry& in, ProductTelemetrySettings& s) {
    cVector<ProductTelemetryServer> servers;
    ThrowIfFailed(servers.reserve(static_cast<std::uint32_t>(in.edrTelemetryServers.value.size())));
    for (const EdrZorvexCloud::EdrTelemetryServer& element : in.edrTelemetryServers.value) {
        // Only address and port are filled from the structure. The rest of the element keeps its
        // default, and nothing is carried over from the server stored before.
        ProductTelemetryServer server;  // transport 2
        AssignText(server.m_address, element.address, server);
        server.m_port = static_cast<std::uint32_t>(element.port);
        PushBack(servers, server);
    }
    AssignList(s.m_servers, servers);
    SetFlags(s, s.m_servers, in.edrTelemetryServers);
    ApplyRows(kTelemetryCertificateRows, in, RecordFieldsToWrite(s));
    WriteWhole(s, s.m_clientCertificatePassword, in.clientPKSPassword);
    ApplyRows(kTelemetryLinkRows, in, RecordFieldsToWrite(s));
    cVector<ProductTelemetryEventType> types;
    ThrowIfFailed(types.reserve(static_cast<std::uint32_t>(in.eventTypes.value.size())));
    for (const EdrZorvexCloud::CollectEventType& element : in.eventTypes.value) {
        ProductTelemetryEventType type;
        AssignText(type.m_type, element.type, type);
        type.m_collect = ToByte(element.collect);
        PushBack(types, type);
    }
    AssignList(s.m_eventTypes, types);
    SetFlags(s, s.m_eventTypes, in.eventTypes);
    ApplyRows(kTelemetryTransferRows, in, RecordFieldsToWrite(s));
    // No SetFlags call follows for these two fields, so flags that the caller put on the tunnel's
    // address or port are not stored.
    AssignText(s.m_tcpTunnel.m_address, in.tunnel.address.value, s);
    s.m_tcpTunnel.m_port = static_cast<std::uint32_t>(in.tunnel.port.value);
    ApplyRows(kTelemetryAgreementRows, in, RecordFieldsToWrite(s));
    // PushBack takes each string as it stands, so the texts are tested for a zero character here,
    // all at once and before the new list is begun. A refusal keeps the old agreements, though
    // useAgreements is already written.
    RequireWholeTexts(in.agreements.value, TextField(s, &s.m_agreements));
    cVector<zul::string8_t> agreements;
    ThrowIfFailed(agreements.reserve(static_cast<std::uint32_t>(in.agreements.value.size())));
    for (const zul::string8_t& agreement : in.agreements.value) PushBack(agreements, agreement);
    AssignList(s.m_agreements, agreements);
    SetFlags(s, s.m_agreements, in.agreements);
}

}  // namespace

// All three records are fetched and checked before the result is begun, so a structure is returned
// only when each profile holds a record of the expected type.
EdrZorvexCloud::Settings EdrZorvexCloudSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's reading access. Indexing storage directly would
    // select the modifying one, which ApplySettings needs and a read must not use.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& cloudData = reader[zul::string8_t(kCloudProfile)].m_data;
    // A null from RecordCast means the profile's settings are not of the expected record type; the
    // check below turns this into a failure before the pointer is used.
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
    ReadRows(kCloudRows, RecordFields(*cloud), out);
    ReadConnector(connectorData, *connector, out.cloudXdrSettings);
    ReadTelemetry(telemetryData, *telemetry, out.cloudXdrSettings.edrTelemetrySettings);
    return out;
}

// The three checks stand before the first field is written, so a wrong record in one profile
// leaves the fields of all three unchanged. From then on nothing is rolled back: when a step
// throws, what the earlier steps wrote remains.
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
    // The profile's switch is the inverse of disabledByCloudXdr: true stores the profile as off,
    // false as on. The flags are read first because this call writes value and flags together, and
    // those of disabledByCloudXdr go to m_disabledByCloud through kCloudRows instead.
    WriteProfileEnabled(cloudData, !in.disabledByCloudXdr.value, cloudFlags.mandatory, cloudFlags.locked);
    cVector<ProductAgreement> agreements;
    ThrowIfFailed(agreements.reserve(static_cast<std::uint32_t>(in.agreements.value.size())));
    for (const zul::string16_t& text : in.agreements.value) {
        ProductAgreement agreement;
        AssignText(agreement.m_text, text, agreement);
        PushBack(agreements, agreement);
    }
    AssignList(cloud->m_agreements, agreements);
    SetFlags(*cloud, cloud->m_agreements, in.agreements);
    ApplyRows(kCloudRows, in, RecordFieldsToWrite(*cloud));

    const Connector& c = in.cloudXdrSettings;
    ApplyRows(kConnectorSwitchRows, c, ProfileDataFieldsToWrite(connectorData));
    ApplyRows(kTelemetrySwitchRows, c.edrTelemetrySettings, ProfileDataFieldsToWrite(telemetryData));
    WriteConnector(c, *connector);
    WriteTelemetry(c.edrTelemetrySettings, *telemetry);
}

}  // namespace pex_settings_compatibility
