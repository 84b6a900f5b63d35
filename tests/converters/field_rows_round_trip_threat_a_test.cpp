// Read, apply, read over the threat kinds whose fields are rows, with every row-mapped field away
// from what the stored profile reads first, in its value and in its two flags.
#include <initializer_list>

#include "converters/threat/adaptive_anomalies_control_settings_converter.h"
#include "converters/threat/amsi_settings_converter.h"
#include "converters/threat/behaviour_detection_settings_converter.h"
#include "converters/threat/casb_settings_converter.h"
#include "converters/threat/network_threat_prevention_converter.h"
#include "converters/threat/prevention_settings_converter.h"
#include "converters/threat/sandbox_settings_converter.h"
#include "converters/threat/trafmon_settings_converter.h"
#include "converters/threat/wim_settings_converter.h"
#include "field_rows_round_trip.h"
#include "product/tessel/storage_records.h"
#include "product/threat/prevention_records.h"
#include "product/threat/protection_records.h"
#include "product/threat/sandbox_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

namespace threat_test {
namespace {

// The settings come from two places: the on/off state sits in the profile data as m_enabled, the
// other options in the record. The round trip has to carry both, and no path is left out of the
// comparison.
TEST_F(FieldRowsRoundTripTest, Amsi) {
    cAmsiSettings record;
    cTmProfileData& data = AddScanProfile("AMSI", "amsi", record.object());
    // The profile starts switched on, so that the false applied below is a real change.
    data.m_enabled = 1;
    pex::AMSI::Settings s{};
    s.enabled = {false, true, false};
    // The flag pairs vary from field to field, so a value that lands in the wrong field tends to
    // bring the wrong flags with it.
    s.workMode = {pex::AMSI::WorkMode{2}, false, true};
    s.scanArchives = {true, true, true};
    s.scanInstallPackages = {true, true, false};
    s.scanOfficeFiles = {false, false, true};
    // The size limit is one product pair: both halves read back with the flags of its switch.
    s.doNotUnpackArchivesWhenBig = {false, true, true};
    s.doNotUnpackArchivesWhenBiggerThanMb = {32, true, true};
    s.useMorravel = {false, true, false};
    ExpectRoundTrip<pex::AmsiSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, CloudControl) {
    cCloudControlSettings record;
    AddScanProfile("CloudControl", "cloudctl", record.object());
    pex::CloudControl::Settings s{};
    s.mode = {pex::CloudControl::ModeType{2}, true, false};
    // The list starts empty with its flags set, and the entries are added afterwards; the flags
    // belong to the list as a whole, not to an entry.
    s.servicesToBlock = {{}, false, true};
    // The ids hold zero, the greatest 32-bit value and 7 twice. The list has to come back with
    // four entries in this order; a set on the way would leave three.
    for (const std::uint32_t id : {7u, 0u, 0xffffffffu, 7u}) s.servicesToBlock.value.push_back(id);
    s.groupsToBlock = {{}, true, true};
    s.groupsToBlock.value.push_back(42u);
    s.enableTrafficStatistics = {false, true, false};
    ExpectRoundTrip<pex::CASBSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, Prevention) {
    cPreventionSettings record;
    // Here the profile's type is a longer dotted text that differs from its name, and both have to
    // be given as the converter looks them up.
    cTmProfileData& data = AddScanProfile("PreventionTask", "app_ctrl.prevention.PreventionTask", record.object());
    // The profile starts switched off, since the value applied is true.
    data.m_enabled = 0;
    pex::Prevention::Settings s{};
    s.enabled = {true, true, false};
    s.workMode = {pex::Prevention::WorkMode{1}, false, true};
    // The rule list is converted element by element beside the rows.
    ExpectRoundTrip<pex::PreventionSettingsConverter>(s, {"rules"});
}

// One settings struct is spread over two profiles, so both have to be in the store before the
// round trip. No path is left out.
TEST_F(FieldRowsRoundTripTest, Wim) {
    ProductSettings product;
    AddScanProfile("Product", "Product", product.object());
    cTsWimInfoProviderSettings wim;
    AddScanProfile("WimInfoProvider", "wim_info_provider", wim.object());
    pex::Wim::Settings s{};
    s.enableCloudAVMode = {true, true, false};
    // The two choices share one product word and its flags: they read back alike.
    s.useWimProxy = {true, false, true};
    // Value and flags are the same as on the line above, and have to stay so: one stored word
    // can't give back two different flag pairs.
    s.useZrServers = {true, false, true};
    s.wimInaccessibleSeverity = {pex::Wim::AccessStateSeverity{2}, true, true};
    s.wimInaccessibleCloudAvModeSeverity = {pex::Wim::AccessStateSeverity{1}, false, true};
    s.agreedWimMd5s = {{}, true, false};
    s.agreedWimMd5s.value.push_back(Text16("0123456789abcdef0123456789abcdef"));
    // The second entry is an empty text. It has to come back as an entry of its own, so the list
    // still has two elements.
    s.agreedWimMd5s.value.push_back(Text16(""));
    s.requestsAgreement.accepted = {3u, true, true};
    s.statisticsAgreement.accepted = {1u, false, true};
    s.showStatisticsAgreement = {true, true, false};
    // A negative number shows whether the sign survives: read back through an unsigned 32-bit
    // type, -7 would turn into 4294967289.
    s.settingsRevision = {-7, false, true};
    ExpectRoundTrip<pex::WimSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, AdaptiveAnomaliesControl) {
    cAdaptiveAnomaliesControlSettings record;
    // AddScanProfile gives access to the stored profile data, so the starting state can be set in
    // the same statement. It is on here because the test applies off.
    AddScanProfile("AdaptiveAnomaliesControl", "adaptive_anomalies_control", record.object()).m_enabled = 1;
    pex::AdaptiveAnomaliesControl::Settings s{};
    s.enabled = {false, false, true};
    // A reference, so that the four texts below are written into s and not into a copy.
    auto& t = s.messageTemplates;
    t.messageDeny = {Text16("Denied by the administrator"), true, false};
    t.complainBody = {Text16("Please allow it"), false, true};
    t.complainRecipient = {Text16("admin@example.com"), true, true};
    t.complainSubject = {Text16("Blocked"), true, false};
    // The heuristic groups are a tree converted beside the rows.
    ExpectRoundTrip<pex::AdaptiveAnomaliesControlSettingsConverter>(s, {"heuristicGroups"});
}

// This helper lives in the unnamed namespace, so it has internal linkage and doesn't clash with a
// function of the same name in another test source. The length comes from the list, so zero bytes
// are kept.
zul::blob_t Bytes(std::initializer_list<std::uint8_t> bytes) {
    zul::blob_t out;
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}

// The settings are split between the sandbox profile and the standalone one, and both records are
// stored before the converter runs. The nested structs are filled through references into s, which
// keeps the field paths short.
TEST_F(FieldRowsRoundTripTest, Sandbox) {
    cSandboxSettings sandbox;
    AddScanProfile("Sandbox", "sandbox", sandbox.object());
    cSandboxStandaloneSettings standalone;
    AddScanProfile("SandboxStandalone", "am.standalone_sandbox_task", standalone.object());
    pex::Sandbox::Settings s{};
    s.enabled = {true, true, false};
    s.manualScanEnabled = {true, false, true};
    s.enableEx1 = {true, true, true};
    s.enableEx1AutoScan = {true, true, false};
    auto& r = s.response;
    r.actionQuarantine = {true, false, true};
    r.actionScanCriticalAreas = {true, true, true};
    auto& ioc = r.actionScanIoc;
    // The scan response has fields with the same names as the outer response, such as
    // actionQuarantine, and here they hold equal values and flags too. The enable switch and the
    // area and schedule fields are what set this block apart.
    ioc.enable = {true, true, false};
    ioc.actionQuarantine = {true, false, true};
    ioc.actionScanCriticalAreas = {true, true, true};
    ioc.iocScanArea = {pex::Sandbox::IocScanArea{1}, true, false};
    ioc.iocScanScheduleMode = {pex::Sandbox::IocScanScheduleMode{2}, false, true};
    auto& server = s.standaloneSandboxSettings.serverSettings;
    server.enable = {true, true, true};
    server.connectionTimeOut = {30000u, true, false};
    // 0xffffffff is the greatest 32-bit value; a signed field of that width would read it back as
    // -1.
    server.requestTimeOut = {0xffffffffu, false, true};
    server.useTls = {true, true, false};
    server.usePinnedCertificate = {true, false, true};
    // A zero byte stands inside the certificate blob, so a copy that stopped at it would keep two
    // bytes of the four.
    server.pinnedCertificate.caCertificate = {Bytes({0x30, 0x82, 0x00, 0x01}), true, true};
    server.pinnedCertificate.caType = {pex::Sandbox::CaSertificateType{1}, true, false};
    server.userAgent = {zul::string8_t("agent/1.0"), false, true};
    server.useClientCertificate = {true, true, true};
    server.clientCertificate = {Bytes({0x00, 0xff}), true, false};
    // This number needs 33 bits. Cut to 32 it would come back as 0x23456789, so the limit has to
    // stay 64 bits wide all the way.
    s.standaloneSandboxSettings.multiTaskStorageSizeLimit = {0x123456789ull, false, true};
    // The address list and the key-store password are code beside the rows.
    ExpectRoundTrip<pex::SandboxSettingsConverter>(s, {"standaloneSandboxSettings.serverSettings.serverAdress",
                                                       "standaloneSandboxSettings.serverSettings.clientPKSPassword"});
}

TEST_F(FieldRowsRoundTripTest, BehaviourDetection) {
    cBehaviorDetectionSettings bd;
    // Both profiles start switched off, and both switches are applied as true, so each has to
    // change its own m_enabled.
    AddScanProfile("BehaviorDetection", "behavior_detection", bd.object()).m_enabled = 0;
    cAntiCryptorSettings ac;
    AddScanProfile("AntiCryptor", "anti_cryptor", ac.object()).m_enabled = 0;
    pex::BehaviourDetection::Settings s{};
    s.enabled = {true, true, false};
    // Both show the state of a profile, so they read back as the switch that writes it.
    s.localProtection = s.enabled;
    s.action = {pex::BehaviourDetection::Action{3}, false, true};
    auto& sf = s.sfAntiCryptor;
    sf.enabled = {true, false, true};
    // Copies the value and both flags, so it has to come after sf.enabled is set; placed earlier
    // it would take the empty field.
    s.bdEnabledBySF = sf.enabled;
    sf.action = {pex::BehaviourDetection::Action{3}, true, true};
    // Zero is applied as an ordinary value: it has to read back as 0 with its mandatory flag, not
    // as a field that was left out.
    sf.blockSessionTimeout = {0u, true, false};
    sf.exclusionsList = {{}, false, true};
    sf.exclusionsList.value.push_back(Text16("C:\\Shares\\*.tmp"));
    // An empty text at the end of the list has to survive as a second entry.
    sf.exclusionsList.value.push_back(Text16(""));
    sf.protectionScope = {pex::BehaviourDetection::ProtectionScopeMode{1}, true, false};
    // The folder lists are lists of records converted beside the rows.
    ExpectRoundTrip<pex::BehaviourDetectionSettingsConverter>(
        s, {"sfAntiCryptor.specificFoldersList", "sfAntiCryptor.excludeFoldersList"});
}

TEST_F(FieldRowsRoundTripTest, NetworkThreatProtection) {
    cIdsSettings ids;
    // The ids profile starts switched off so that the applied switch changes it; the spoofing
    // profile beside it holds a record of its own.
    AddScanProfile("ids", "ids", ids.object()).m_enabled = 0;
    cMacSpoofingProtectionSettings mac;
    AddScanProfile("MacSpoofingProtection", "MacSpoofingProtection", mac.object());
    pex::NetworkThreatProtection::Settings s{};
    s.enabled = {true, false, true};
    s.enableBan = {true, true, false};
    s.banTimeout = {3600u, true, true};
    s.notifyOnly = {true, false, true};
    s.enableExcludesWithPorts = {true, true, false};
    s.macSpoofingProtectionMode = {pex::NetworkThreatProtection::ProtectionMode{2}, true, false};
    // The lists are converted element by element beside the rows.
    ExpectRoundTrip<pex::NetworkThreatProtectionConverter>(s, {"excludeIPs", "attackFilters", "excludesWithPorts"});
}

// Like the other kinds with two profiles, this one needs both records in the store. Most fields
// are switches with few values to choose from, so the varied flag pairs do much of the work of
// telling them apart.
TEST_F(FieldRowsRoundTripTest, TrafficMonitor) {
    ProductSettings product;
    AddScanProfile("Product", "Product", product.object());
    cTrafficMonitorSettings tm;
    AddScanProfile("TrafficMonitor", "mc_tm", tm.object());
    namespace Tm = pex::TrafficMonitorSettings;
    Tm::Settings s{};
    auto& ports = s.portsMonitoring;
    ports.allPorts = {true, true, false};
    // These two switches sit next to each other and get opposite values, so a swap shows in the
    // value as well as in the flags.
    ports.includesSettings.useTrafmonIncludes = {false, false, true};
    ports.includesSettings.enabled = {true, true, true};
    auto& d = s.trafficDecoding;
    d.limitTraffic = {false, true, false};
    d.decodingMode = {Tm::DecodingMode{2}, false, true};
    d.invalidCertificateAction = {Tm::InvalidCertificateAction{1}, true, false};
    d.decodingErrorAction = {Tm::DecodingErrorAction{0}, false, true};
    d.breakSSLv2Connections = {false, true, true};
    d.decodeSslWithEvCertificate = {true, true, false};
    d.embededScript = {true, false, true};
    d.checkMozillaProduct = {false, true, false};
    d.certificateStorage = {Tm::StorageMode{1}, true, true};
    d.breakSSLv3Connections = {true, false, true};
    d.breakTLSv1Connections = {true, true, false};
    // The four lists are lists of records converted beside the rows.
    ExpectRoundTrip<pex::TrafficMonitorSettingsConverter>(
        s, {"portsMonitoring.ports", "portsMonitoring.includesSettings.includes", "trafficDecoding.domainExclusions",
            "customRootCA.certificates"});
}

// A template text the product string cannot hold whole is refused naming the record's member.
TEST_F(FieldRowsRoundTripTest, AdaptiveAnomaliesControlRefusesATemplateWithAZeroCharacterByItsMember) {
    cAdaptiveAnomaliesControlSettings record;
    AddScanProfile("AdaptiveAnomaliesControl", "adaptive_anomalies_control", record.object());
    // Starts from a reading, so the one text changed below is the only thing that can cause the
    // refusal.
    pex::AdaptiveAnomaliesControl::Settings s = Read<pex::AdaptiveAnomaliesControlSettingsConverter>();
    const char16_t text[] = u"head\0tail";
    // The range form takes nine characters: four, the zero, then four. Building the string from
    // the pointer alone would stop at the zero and give just "head", which would be accepted. The
    // array's own ending zero is left out.
    s.messageTemplates.complainBody.value = zul::string16_t(text, text + 9);
    auto store = StoreFor<pex::AdaptiveAnomaliesControlSettingsConverter>();
    std::string message;
    try {
        // The converter is called directly because the exception has to be caught and its text
        // examined.
        pex::AdaptiveAnomaliesControlSettingsConverter{}.ApplySettings(s, *store);
    } catch (const zul::RuntimeError& e) {
        const zul::string16_t formatted = zul::FormatExceptionText(e);
        // Each 16-bit character is narrowed to char. That is enough here, since the text looked
        // for is plain ASCII.
        message.assign(formatted.data(), formatted.data() + formatted.size());
    }
    // Positions count from 0, so the zero after "head" is at 4. If nothing was thrown the message
    // is still empty, the search finds nothing and the test fails, so no separate check for the
    // throw is needed.
    EXPECT_NE(message.find("The text for cAdaptiveAnomaliesControlSettings.m_strComplainBody holds a zero character "
                           "(U+0000) at position 4"),
              std::string::npos)
        << message;
}

}  // namespace
}  // namespace threat_test
