// Read, apply, read over the connector, telemetry and integrity kinds whose plain fields are rows,
// with every row-mapped field away from what the stored default profile reads (value and flags).
// Lists, secrets, URLs and merges are code beside the rows and keep their first reading here.
#include "converters/detection/edr_settings_converter.h"
#include "converters/detection/edr_zorvex_cloud_settings_converter.h"
#include "converters/detection/file_integrity_monitor_settings_converter.h"
#include "converters/detection/log_inspector_settings_converter.h"
#include "converters/detection/ndr_connector_settings_converter.h"
#include "converters/detection/plavo_settings_converter.h"
#include "converters/detection/siem_telemetry_settings_converter.h"
#include "converters/detection/system_integrity_create_snapshot_task_settings_converter.h"
#include "converters/detection/system_integrity_monitor_on_demand_task_settings_converter.h"
#include "converters/detection/system_integrity_monitor_settings_converter.h"
#include "converters/detection/vemo_connector_settings_converter.h"
#include "converters/detection/vemo_settings_converter.h"
#include "field_rows_round_trip.h"
#include "product/detection/connector_records.h"
#include "product/detection/edr_records.h"
#include "product/detection/integrity_records.h"
#include "product/detection/log_inspector_records.h"
#include "product/detection/platform_link_records.h"
#include "product/detection/plavo_records.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "zul/exceptions.h"

namespace threat_test {
namespace {

// Appends one byte at a time, so the order is kept and a zero byte counts like the others:
// Bytes({0x30, 0x82}) gives two bytes, an empty list an empty blob.
zul::blob_t Bytes(std::initializer_list<std::uint8_t> bytes) {
    zul::blob_t out;
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}

// The settings are built from a value-initialized structure instead of a first reading, so each
// row-mapped field needs its own assignment before the round trip.
TEST_F(FieldRowsRoundTripTest, NdrConnector) {
    TafaConnectorTaskSettings record;
    AddScanProfile("NdrConnector", "ndr_connector", record.object());
    pex::NdrConnector::Settings s{};
    // The three parts are the value, the mandatory flag and the locked flag. No field in this test
    // has both flags off, so a flag lost on the way shows as a difference.
    s.enabled = {true, false, true};
    // The two certificates differ in length and content, two bytes here and one below, so a row
    // that reads one from the other's place cannot pass unseen.
    s.serverCertificate = {Bytes({0x30, 0x82}), true, false};
    s.clientPinnedCertificate = {Bytes({0x01}), true, true};
    s.useClientPinnedCertificate = {true, false, true};
    s.synchronizationPeriod = {601u, true, false};
    // 0xfffffff0 is 4294967280, above the signed 32-bit maximum of 2147483647, so a conversion
    // that clamped it to the signed range would return another number.
    s.timeout = {0xfffffff0u, false, true};
    s.useProxy = {true, true, true};
    s.connectorTaskName = {zul::string8_t("ndr task"), true, false};
    s.endpointType = {pex::NdrConnector::EndpointType{1}, false, true};
    auto& t = s.eventTransferSettings;
    t.maximumDataTransferTime = {45u, true, true};
    t.useRequestCountLimits = {true, true, false};
    t.maximumNumberOfEventsInHour = {100u, false, true};
    t.eventLimitExceededPercentage = {50u, true, false};
    t.collectTelemetry = {true, false, true};
    // The set names the members that are handled by code beside the rows, by their path in the
    // structure's text. A member that moves into the rows has to leave this set and get a value
    // above.
    ExpectRoundTrip<pex::NdrConnectorSettingsConverter>(s, {"ndrServers", "clientPKSPassword"});
}

TEST_F(FieldRowsRoundTripTest, SiemTelemetry) {
    ProductTelemetrySettings record;
    AddScanProfile("SiemTelemetry", "siem_edr_telemetry", record.object());
    pex::SiemTelemetry::Settings s{};
    s.enabled = {true, true, false};
    s.serverCertificate = {Bytes({0x30}), false, true};
    s.useClientPinnedCertificate = {true, true, true};
    s.clientPinnedCertificate = {Bytes({0x02, 0x03}), true, false};
    s.timeout = {20000u, true, true};
    // The two rule texts have different root keys, so an exclude text that came back as the
    // include text would be noticed. Their flags are opposite as well.
    s.excludeRules = {zul::string16_t(u"{\"rules\":[]}"), false, true};
    s.includeRules = {zul::string16_t(u"{\"inclusiveRules\":[]}"), true, false};
    s.eventTransferSettings.maximumDataTransferTime = {45u, false, true};
    ExpectRoundTrip<pex::SiemTelemetrySettingsConverter>(
        s, {"siemServers", "clientPKSPassword", "useTlsEncryption", "protocol"});
}

// One settings structure is spread over three stored profiles, each with its own record type. All
// three are added before the round trip, since the converter reads and writes them together.
TEST_F(FieldRowsRoundTripTest, EdrZorvexCloud) {
    ProductEdrCloudSettings cloud;
    AddScanProfile("EdrZorvexCloud", "edr_zorvex_cloud", cloud.object());
    ProductConnectorSettings connector;
    AddScanProfile("CloudXdrConnector", "cloud_xdr_connector", connector.object());
    ProductTelemetrySettings telemetry;
    AddScanProfile("EdrTelemetryCloudXdr", "edr_telemetry_cloud_xdr", telemetry.object());

    pex::EdrZorvexCloud::Settings s{};
    s.disabledByCloudXdr = {true, false, true};
    auto& c = s.cloudXdrSettings;
    c.enabled = {true, true, false};
    c.serverCertificate = {Bytes({0x30, 0x31}), true, true};
    c.clientPinnedCertificate = {Bytes({0x04}), false, true};
    c.useClientPinnedCertificate = {true, true, false};
    // A negative number checks that the sign survives. The test asks for an unchanged value only,
    // not for a period that would make sense in use.
    c.synchonizationPeriod = {-5, true, true};
    c.timeout = {700u, false, true};
    c.useProxy = {true, true, false};
    c.useTunnelServer = {true, false, true};
    // One leaf of the connector's bits: both parts read its flags, which the address gives it.
    c.tunnelServer.address = {zul::string16_t(u"tunnel.example"), true, false};
    // The flags here have to equal the address's true, false. With false, true the port would
    // still read back as true, false and the comparison would fail.
    c.tunnelServer.port = {8443, true, false};
    auto& ct = c.eventTransferSettings;
    ct.maximumDataTransferTime = {-1, true, false};
    ct.useRequestCountLimits = {true, false, true};
    ct.maximumNumberOfEventsInHour = {3001, true, true};
    ct.eventLimitExceededPercentage = {16, false, true};
    ct.collectTelemetry = {true, true, false};
    // The largest unsigned 32-bit number, 4294967295. The same bits taken as signed would be -1,
    // so the field has to stay unsigned all the way.
    ct.maxPacketsInFallbackSendIteration = {0xffffffffu, true, true};
    // This part repeats many field names of the connector part with other contents: the timeout is
    // 900 here and 700 there, the hourly event limit 12 and 3001. A row bound to the wrong part
    // therefore brings back a visibly wrong number.
    auto& t = c.edrTelemetrySettings;
    t.enabled = {true, false, true};
    t.serverCertificate = {Bytes({0x05}), true, false};
    t.clientPinnedCertificate = {Bytes({0x06, 0x07}), true, true};
    t.useClientPinnedCertificate = {true, false, true};
    t.persistentDataPath = {zul::string16_t(u"C:\\data"), true, false};
    t.timeout = {900u, true, true};
    t.useProxy = {true, false, true};
    t.excludeRules = {zul::string16_t(u"{\"rules\":[]}"), true, false};
    t.includeRules = {zul::string16_t(u"{}"), false, true};
    auto& tt = t.eventTransferSettings;
    tt.maximumDataTransferTime = {31, true, true};
    tt.maximumNumberOfEventsInPackage = {-2, true, false};
    // The minimum and maximum differ by one and carry opposite flags, so exchanging the two rows
    // on one side changes both the values and the flags.
    tt.minPacketsInFallbackSendIteration = {3u, false, true};
    tt.maxPacketsInFallbackSendIteration = {4u, true, false};
    tt.useRequestCountLimits = {true, true, true};
    tt.maximumNumberOfEventsInHour = {12, false, true};
    tt.eventLimitExceededPercentage = {99, true, false};
    t.useTcpTunnel = {true, true, false};
    t.useAgreements = {true, false, true};
    // Paths are dotted from the root of the structure, so members with the same name at different
    // depths are listed apart, as agreements and clientPKSPassword are. The useAgreements switch
    // is not in the set, because it is row-mapped and set above.
    ExpectRoundTrip<pex::EdrZorvexCloudSettingsConverter>(
        s, {"agreements", "cloudXdrSettings.clientPKSPassword", "cloudXdrSettings.cloudXdrServers",
            "cloudXdrSettings.edrTelemetrySettings.edrTelemetryServers",
            "cloudXdrSettings.edrTelemetrySettings.clientPKSPassword",
            "cloudXdrSettings.edrTelemetrySettings.eventTransferSettings.onlyTaggedEvents",
            "cloudXdrSettings.edrTelemetrySettings.eventTypes", "cloudXdrSettings.edrTelemetrySettings.tunnel",
            "cloudXdrSettings.edrTelemetrySettings.agreements"});
}

TEST_F(FieldRowsRoundTripTest, Plavo) {
    ProductPlavoSettings record;
    AddScanProfile("PLAVO", "plavo", record.object());
    using Converter = pex::PlavoSettingsConverter;
    // Starting from the stored reading leaves the address list, the password and the certificate
    // chain as they were read. The profile has to be added first, or there would be nothing to
    // read.
    pex::PLAVO::Settings s = Read<Converter>();
    s.svmDiscoveryMethod = {pex::PLAVO::DiscoveryMethod{2}, true, false};
    s.svmSelectionMethod = {pex::PLAVO::SelectionMethod{1}, false, true};
    s.useTags = {true, true, true};
    s.tag = {zul::string16_t(u"tag-1"), true, false};
    s.dwixLogin = {zul::string16_t(u"login"), false, true};
    s.dwixAddress = {zul::string16_t(u"dwix.example"), true, true};
    s.dwixPort = {8443u, true, false};
    s.svmSelectionPath = {pex::PLAVO::SelectionPath{3}, false, true};
    s.encryptChannel = {true, true, false};
    ExpectRoundTrip<Converter>(s, {"svmAddresses", "dwixPassword", "certificateChain"});
}

// A text the product string cannot hold whole is refused naming the embedded record's member,
// and the refused apply is not saved.
TEST_F(FieldRowsRoundTripTest, PlavoRefusesATextWithAZeroCharacterByItsMember) {
    ProductPlavoSettings record;
    AddScanProfile("PLAVO", "plavo", record.object());
    using Converter = pex::PlavoSettingsConverter;
    // Pointers to members let one loop body spoil a different text field in each case, while
    // productField holds the record and member name that the error has to give.
    const struct {
        pex::PolicyValue<zul::string16_t> pex::PLAVO::Settings::*member;
        const char* productField;
    } kCases[] = {
        {&pex::PLAVO::Settings::tag, "ProductPlavoTags.m_tag"},
        {&pex::PLAVO::Settings::dwixLogin, "ProductPlavoCredentials.m_login"},
        {&pex::PLAVO::Settings::dwixAddress, "ProductPlavoIntegrationServer.m_address"},
    };
    // One snapshot, taken before the loop, serves all the cases, because none of them may change
    // what is stored.
    const std::string before = Json<Converter>(Read<Converter>());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.productField);
        // A fresh reading for each case keeps the bad text in a single field. If the structure
        // were reused, the login case would still carry the bad tag and the error could name the
        // tag instead.
        pex::PLAVO::Settings s = Read<Converter>();
        // The literal holds 4 + 1 + 4 = 9 characters before its terminator. The text is built from
        // a pointer range because a length found by searching for a zero would stop at 4 and drop
        // the very character under test.
        const char16_t text[] = u"head\0tail";
        (s.*c.member).value = zul::string16_t(text, text + 9);
        // Each case gets its own store, so anything written to it before the refusal does not
        // reach the next case.
        auto store = StoreFor<Converter>();
        std::string message;
        try {
            // If nothing is thrown, message stays empty and the search below fails, so a missing
            // refusal is caught too. An exception of another type leaves the handler unused and
            // fails the test.
            Converter(locator.get()).ApplySettings(s, *store);
        } catch (const zul::RuntimeError& e) {
            // Each 16-bit character is narrowed to a char, which is exact for the ASCII wording
            // searched for below. Other characters may be garbled in the printed message.
            const zul::string16_t formatted = zul::FormatExceptionText(e);
            message.assign(formatted.data(), formatted.data() + formatted.size());
        }
        // Searches for a part of the message, so text around it may vary. Positions count from
        // zero: the four letters of "head" fill 0 to 3, which puts the zero character at 4.
        EXPECT_NE(message.find(std::string("The text for ") + c.productField +
                               " holds a zero character (U+0000) at position 4"),
                  std::string::npos)
            << message;
        EXPECT_EQ(Json<Converter>(Read<Converter>()), before);
    }
}

TEST_F(FieldRowsRoundTripTest, Edr) {
    ProductEdrSettings record;
    AddScanProfile("Edr", "edr", record.object());
    using Converter = pex::EdrSettingsConverter;
    pex::Edr::Settings s = Read<Converter>();
    s.enabled = {true, false, true};
    s.cloudSandboxSettings.enabled = {true, true, false};
    s.enabledExtendedIocScan = {true, true, true};
    // No set is passed, so no member is exempted from the comparison. A new field of this kind
    // that is not a row would have to be named here.
    ExpectRoundTrip<Converter>(s);
}

TEST_F(FieldRowsRoundTripTest, Vemo) {
    ProductAntiAptSettings record;
    AddScanProfile("AntiAPT", "antiapt", record.object());
    using Converter = pex::VEMOSettingsConverter;
    pex::VEMO::Settings s = Read<Converter>();
    s.enabled = {true, true, false};
    // The names keep the capital letters they have in the structure's text, unlike the paths of
    // the other kinds.
    ExpectRoundTrip<Converter>(s, {"ServerAddress", "ServerPort"});
}

// The connection to the platform: the rows are written in the platform mode, which the stored
// default connector is in.
TEST_F(FieldRowsRoundTripTest, VemoConnector) {
    ProductConnectorSettings connector;
    AddScanProfile("VemoConnector", "xdr_vemo_connector", connector.object());
    ProductTelemetrySettings telemetry;
    AddScanProfile("EdrTelemetry", "edr_telemetry", telemetry.object());
    using Converter = pex::VemoConnectorSettingsConverter;
    pex::VemoConnector::Settings s = Read<Converter>();
    // Stops the test at once if the default connector reads as another mode, since the differences
    // that would follow would say nothing about the rows.
    ASSERT_EQ(static_cast<std::uint32_t>(s.mode.value), 0u);
    s.serverCertificate = {Bytes({0x30, 0x0a}), true, false};
    s.clientPinnedCertificate = {Bytes({0x0b}), false, true};
    s.useClientPinnedCertificate = {true, true, true};
    // Negative again, as are the transfer time and the percentage below, to show that signed
    // fields are passed through as they are and not limited to a range.
    s.synchonizationPeriod = {-300, true, false};
    s.timeout = {12345u, false, true};
    s.useProxy = {true, true, false};
    auto& t = s.eventTransferSettings;
    t.maximumDataTransferTime = {-30, false, true};
    t.useRequestCountLimits = {true, true, true};
    t.maximumNumberOfEventsInHour = {2999, true, false};
    t.eventLimitExceededPercentage = {-15, false, true};
    t.collectTelemetry = {true, true, false};
    t.maxPacketsInFallbackSendIteration = {7u, true, true};
    // The on-premises view shows the same connector fields, without flags.
    ASSERT_EQ(s.edrOnPremSettings.value.size(), 1u);
    auto& onPrem = s.edrOnPremSettings.value[0];
    // These copies come after the top-level assignments, and only the value part is taken. If they
    // were left out, the converter would be given two values for one connector field, such as
    // 12345 and the stored timeout.
    onPrem.serverCertificate = s.serverCertificate.value;
    onPrem.clientPinnedCertificate = s.clientPinnedCertificate.value;
    onPrem.useClientPinnedCertificate = s.useClientPinnedCertificate.value;
    onPrem.synchonizationPeriod = s.synchonizationPeriod.value;
    onPrem.timeout = s.timeout.value;
    ExpectRoundTrip<Converter>(s, {"enabled", "clientPKSPassword", "vemoServers", "mode", "eventTypes",
                                   "edrOnPremSettings", "edrTelemetryExclusions"});
}

TEST_F(FieldRowsRoundTripTest, LogInspector) {
    ProductLogInspectorSettings record;
    AddScanProfile("LogInspector", "log_inspector", record.object());
    using Converter = pex::LogInspectorSettingsConverter;
    pex::LogInspector::Settings s = Read<Converter>();
    s.enabled = {true, true, false};
    auto& p = s.predefinedRules;
    // The rule switches are set to false, where other tests use true, because a field has to
    // differ from its default reading for the round trip to prove a write.
    p.bruteForce.enable = {false, false, true};
    p.bruteForce.countFailure = {11u, true, false};
    p.bruteForce.periodSecond = {301u, true, true};
    p.windowsEventLogAbuse.enable = {false, true, false};
    p.newServiceInstalled.enable = {false, false, true};
    p.explicitCredentialsDetected.enable = {false, true, true};
    p.possibleKerberosForged.enable = {false, true, false};
    p.changesPrivilegedAdmGroup.enable = {false, false, true};
    p.networkLogonSession.enable = {false, true, true};
    // The start and end differ in value and have opposite flags, so mixing them up on one side
    // would show in either part.
    p.networkLogonSession.startTime = {3600u, true, false};
    p.networkLogonSession.endTime = {7200u, false, true};
    ExpectRoundTrip<Converter>(s, {"predefinedRules.networkLogonSession.trustedUsers",
                                   "predefinedRules.networkLogonSession.loginsOfTrustedUsers",
                                   "predefinedRules.networkLogonSession.trustedIps", "customRules"});
}

TEST_F(FieldRowsRoundTripTest, SystemIntegrityMonitor) {
    ProductSystemIntegrityMonitorSettings record;
    AddScanProfile("SystemIntegrityMonitor", "sim", record.object());
    using Converter = pex::SystemIntegrityMonitorSettingsConverter;
    namespace SIM = pex::SystemIntegrityMonitor;
    SIM::Settings s = Read<Converter>();
    s.enabled = {true, false, true};
    s.onAccessMonitoringEnabled = {true, true, false};
    s.useOnDemandScope = {true, true, true};
    // Both scopes have the same shape, so their contents are kept apart: the device severity is 2
    // with true, false here and 1 with false, true in the on-demand scope. A row that wrote to the
    // other scope would be found out.
    s.onAccessScope.deviceMonitoringSettings.enabled = {true, false, true};
    s.onAccessScope.deviceMonitoringSettings.severity = {SIM::EventSeverity{2}, true, false};
    s.onAccessScope.fileAndRegistryMonitoringSettings.enabled = {true, true, true};
    s.onDemandScope.deviceMonitoringSettings.enabled = {true, true, false};
    s.onDemandScope.deviceMonitoringSettings.severity = {SIM::EventSeverity{1}, false, true};
    s.onDemandScope.fileAndRegistryMonitoringSettings.enabled = {true, false, true};
    ExpectRoundTrip<Converter>(s, {"monitoringMode", "onAccessScope.fileAndRegistryMonitoringSettings.rules",
                                   "onDemandScope.fileAndRegistryMonitoringSettings.rules"});
}

TEST_F(FieldRowsRoundTripTest, SystemIntegrityCreateSnapshotTask) {
    ProductIntegrityTaskSettings task;
    // The product and the settings number the modes differently: the stored 2 reads as 0. The 1
    // applied below is therefore a real change and not the value already there.
    task.m_taskMode = 2;  // snapshot mode 0
    AddScanProfile("SystemIntegrityCreateSnapshotTask", "sim_create_snapshot", task.object());
    pex::SystemIntegrityMonitor::CreateSnapshotTask s{};
    s.snapshotCreationMode = {pex::SystemIntegrityMonitor::SnapshotCreationMode{1}, true, false};
    ExpectRoundTrip<pex::SystemIntegrityCreateSnapshotTaskSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, SystemIntegrityMonitorOnDemandTask) {
    ProductIntegrityTaskSettings task;
    // The same record type as in the snapshot test, but this kind uses another of its fields. The
    // stored 1 reads as 0, so applying the settings' 1 must change the stored number even though
    // the two look equal.
    task.m_calculationMode = 1;  // verification mode 0
    AddScanProfile("SystemIntegrityMonitorOnDemandTask", "sim_on_demand", task.object());
    pex::SystemIntegrityMonitor::OnDemandTask s{};
    s.verificationMode = {pex::SystemIntegrityMonitor::VerificationMode{1}, false, true};
    ExpectRoundTrip<pex::SystemIntegrityMonitorOnDemandTaskSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, FileIntegrityMonitor) {
    ProductFileIntegrityMonitorSettings record;
    AddScanProfile("FileIntegrityMonitor", "file_integrity_monitor", record.object());
    using Converter = pex::FileIntegrityMonitorSettingsConverter;
    pex::FileIntegrityMonitor::Settings s = Read<Converter>();
    s.enabled = {true, true, true};
    // Only the switch is a row in this kind. The rule list keeps the stored reading that the
    // structure was started from.
    ExpectRoundTrip<Converter>(s, {"rules"});
}

}  // namespace
}  // namespace threat_test
