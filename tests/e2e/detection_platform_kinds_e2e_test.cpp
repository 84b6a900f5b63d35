// The log inspector, the targeted-attack platform's server, the NDR connector and the four small
// detection kinds through the loaded module's facade: a filled profile read, a changed structure
// applied, and read-apply-read giving the same text.
#include <gtest/gtest.h>

#include <string>

#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/detection/detection_switch_records.h"
#include "product/detection/log_inspector_records.h"
#include "product/detection/platform_link_records.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::ISettingsCompatibilityFacade;
using pex::SettingsType;

// Puts small product records behind the facade and checks how they convert in both directions,
// including values the conversion must refuse. The usual path is to add a profile with its record,
// read the kind, edit the returned structure through a cast pointer, apply it and look at the
// stored record. Refused applies are followed by a check that the record still holds its earlier
// value. The profile has to exist before the read, and the variable holding the read structure has
// to outlive the pointer into it.
constexpr std::uint32_t kLogInspector = 0xfe21e425u;
constexpr std::uint32_t kVemo = 0x36271f4du;
constexpr std::uint32_t kNdrConnector = 0xd6003da1u;
constexpr std::uint32_t kRemediationEngine = 0x87624fecu;
constexpr std::uint32_t kMdr = 0x63d9cf8bu;
constexpr std::uint32_t kKeyboardAuthorization = 0x0caf9927u;
constexpr std::uint32_t kExploitPrevention = 0x49c71a58u;
constexpr std::uint32_t kConversionFailed = 0xa07f0001u;

// Widens one char at a time without decoding, so it suits ASCII literals only.
zul::string16_t Text16(const char* text) {
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}
// Keeps the low byte of each unit, which undoes Text16 for ASCII; other characters would be cut.
std::string Narrow(const zul::string16_t& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(static_cast<char>(text.data()[i]));
    return out;
}

class DetectionPlatformKindsE2eTest : public e2e::FacadeHostTest {
protected:
    // An error is recorded but does not stop the test, so callers check for an empty result before
    // casting it to the kind's settings type.
    zul::anydescrptr_t Read(std::uint32_t id) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(id, out, SettingsType::WebApi), 0u);
        return out;
    }
    // Applies the first read unchanged, then compares its text with a new read. It writes to the
    // store, so later checks in the same test see the state after that apply.
    void ExpectReadApplyReadIsStable(std::uint32_t id) {
        const zul::anydescrptr_t first = Read(id);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(Facade().ApplySettings(first, SettingsType::WebApi), 0u);
        EXPECT_EQ(Json(first), Json(Read(id)));
    }
};

TEST_F(DetectionPlatformKindsE2eTest, TheLogInspectorReadsNoReadyMadeRulesAndAppliesCustomOnes) {
    ProductLogInspectorSettings s;
    s.m_predefinedRules.m_bruteForce.m_countFailure = 4;
    AddWithSettings("LogInspector", "log_inspector", *s.object());

    zul::anydescrptr_t read = Read(kLogInspector);
    ASSERT_FALSE(read.empty());
    auto* settings = static_cast<pex::LogInspector::Settings*>(read.get());
    EXPECT_TRUE(settings->customRules.rules.value.empty());
    EXPECT_EQ(settings->predefinedRules.bruteForce.countFailure.value, 4u);
    pex::LogInspector::CustomRule rule{};
    rule.enable = true;
    rule.ruleName = Text16("logon failures");
    rule.logName = Text16("Security");
    rule.eventIds.push_back(4625);
    settings->customRules.rules.value.push_back(rule);
    // Only the first of the three initialisers is false, and the 0 expected in m_enable below goes
    // with it.
    settings->predefinedRules.possibleKerberosForged.enable = {false, true, true};
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    const auto* stored = Stored<ProductLogInspectorSettings>("LogInspector");
    ASSERT_EQ(stored->m_customRules.m_rules.size(), 1u);
    EXPECT_EQ(stored->m_customRules.m_rules[0].m_eventIds[0], 4625u);
    EXPECT_EQ(stored->m_predefinedRules.m_possibleKerberosForged.m_enable, 0u);
    ExpectReadApplyReadIsStable(kLogInspector);
}

TEST_F(DetectionPlatformKindsE2eTest, TheVemoServerTakesTheUrlApartAndRefusesAHostThatWouldChangeIt) {
    ProductAntiAptSettings s;
    s.m_serverUrl = Text16("https://apt.example:8443/apt/agent/");
    AddWithSettings("AntiAPT", "antiapt", *s.object());

    zul::anydescrptr_t read = Read(kVemo);
    ASSERT_FALSE(read.empty());
    auto* settings = static_cast<pex::VEMO::Settings*>(read.get());
    EXPECT_EQ(Narrow(settings->ServerAddress.value), "apt.example");
    EXPECT_EQ(settings->ServerPort.value, 8443);
    // An IPv6 literal contains colons, so it must be stored in brackets to keep the host apart
    // from the port. The port 443 is written out too, although it is the default for https.
    settings->ServerAddress.value = Text16("2001:db8::5");
    settings->ServerPort.value = 443;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(Narrow(Stored<ProductAntiAptSettings>("AntiAPT")->m_serverUrl), "https://[2001:db8::5]:443/apt/agent/");
    ExpectReadApplyReadIsStable(kVemo);

    // Pasted into the URL, the slash would end the host early and the question mark would turn the
    // port and the agent path into a query. The apply has to fail, and the URL from the previous
    // apply has to stay.
    settings->ServerAddress.value = Text16("evil.example/steal?");
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), kConversionFailed);
    EXPECT_EQ(Narrow(Stored<ProductAntiAptSettings>("AntiAPT")->m_serverUrl), "https://[2001:db8::5]:443/apt/agent/");

    // A stored port out of range names no address.
    Stored<ProductAntiAptSettings>("AntiAPT")->m_serverUrl = Text16("https://apt.example:70000/apt/agent/");
    zul::anydescrptr_t again = Read(kVemo);
    // 70000 is above 65535, the largest port. The request still succeeds but gives an empty
    // address and port 443, not 70000 cut to 16 bits, which would be 4464.
    EXPECT_EQ(static_cast<pex::VEMO::Settings*>(again.get())->ServerAddress.value.size(), 0u);
    EXPECT_EQ(static_cast<pex::VEMO::Settings*>(again.get())->ServerPort.value, 443);
}

// A kind whose profile is gone fails its apply the same way, the targeted-attack server as the
// NDR connector, and neither profile is made.
TEST_F(DetectionPlatformKindsE2eTest, AnApplyWithoutTheProfileFailsForTheVemoServerAsForOtherKinds) {
    ProductAntiAptSettings vemo;
    vemo.m_serverUrl = Text16("https://apt.example:8443/apt/agent/");
    AddWithSettings("AntiAPT", "antiapt", *vemo.object());
    TafaConnectorTaskSettings ndr;
    AddWithSettings("NdrConnector", "ndr_connector", *ndr.object());
    // Both structures are read while the profiles still exist, so the later failures come from the
    // apply and not from a missing input.
    zul::anydescrptr_t vemoRead = Read(kVemo);
    zul::anydescrptr_t ndrRead = Read(kNdrConnector);
    ASSERT_FALSE(vemoRead.empty());
    ASSERT_FALSE(ndrRead.empty());
    ASSERT_EQ(tm.DeleteProfile2("AntiAPT", 0), 0u);
    ASSERT_EQ(tm.DeleteProfile2("NdrConnector", 0), 0u);

    // The NDR connector's code serves as the reference: it only has to be non-zero, and the other
    // kind must return the same one. The test does not fix its value.
    const std::uint32_t ndrResult = Facade().ApplySettings(ndrRead, SettingsType::WebApi);
    EXPECT_NE(ndrResult, 0u);
    EXPECT_EQ(Facade().ApplySettings(vemoRead, SettingsType::WebApi), ndrResult);
    EXPECT_EQ(tm.Find("AntiAPT"), nullptr);
    EXPECT_EQ(tm.Find("NdrConnector"), nullptr);
}

// A stored URL of another scheme and path reads as its host and port and stays as it is when
// they are applied unchanged.
TEST_F(DetectionPlatformKindsE2eTest, TheVemoServerKeepsAStoredUrlOfAnotherFormThroughAnUnchangedApply) {
    ProductAntiAptSettings s;
    s.m_serverUrl = Text16("http://apt.example:8080/agent/v2/");
    AddWithSettings("AntiAPT", "antiapt", *s.object());
    zul::anydescrptr_t read = Read(kVemo);
    ASSERT_FALSE(read.empty());
    const auto& settings = *static_cast<const pex::VEMO::Settings*>(read.get());
    EXPECT_EQ(Narrow(settings.ServerAddress.value), "apt.example");
    EXPECT_EQ(settings.ServerPort.value, 8080);
    // The scheme and path differ from those in the test above, so an apply that rebuilt the URL in
    // that form would show here even with host and port unchanged.
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(Narrow(Stored<ProductAntiAptSettings>("AntiAPT")->m_serverUrl), "http://apt.example:8080/agent/v2/");
}

TEST_F(DetectionPlatformKindsE2eTest, TheNdrConnectorAppliesServersAndFailsOnEndpointTypeTwo) {
    TafaConnectorTaskSettings s;
    ProductNdrServer server;
    server.m_address = Text16("ndr.example");
    server.m_port = 8081;
    s.m_servers.push_back(server);
    s.m_timeout = 5000;
    s.m_endpointType = 1;
    AddWithSettings("NdrConnector", "ndr_connector", *s.object());

    zul::anydescrptr_t read = Read(kNdrConnector);
    ASSERT_FALSE(read.empty());
    auto* settings = static_cast<pex::NdrConnector::Settings*>(read.get());
    ASSERT_EQ(settings->ndrServers.value.size(), 1u);
    settings->ndrServers.value.push_back(settings->ndrServers.value[0]);
    // The second server is a copy of the first, so the port is what tells them apart in the stored
    // list.
    settings->ndrServers.value[1].port = 9000;
    settings->timeout.value = 6000;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    const auto* stored = Stored<TafaConnectorTaskSettings>("NdrConnector");
    ASSERT_EQ(stored->m_servers.size(), 2u);
    EXPECT_EQ(stored->m_servers[1].m_port, 9000u);
    // The record has two timeout fields and an apply sets both: the copy is checked here, and
    // m_timeout is checked for the same 6000 at the end.
    EXPECT_EQ(stored->m_timeoutCopy, 6000u);
    ExpectReadApplyReadIsStable(kNdrConnector);

    settings->endpointType.value = pex::NdrConnector::EndpointType{2};
    // Changed along with the refused endpoint type, so that a partial write would leave 7000 in
    // the record.
    settings->timeout.value = 7000;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), kConversionFailed);
    EXPECT_EQ(Stored<TafaConnectorTaskSettings>("NdrConnector")->m_timeout, 6000u);  // nothing saved
}

TEST_F(DetectionPlatformKindsE2eTest, TheSmallDetectionKindsReadApplyAndReadBack) {
    ProductMdrSettings mdr;
    mdr.m_enabled = 1;
    mdr.m_configuration.push_back(0x7b);
    AddWithSettings("MDR", "mdr", *mdr.object());
    ProductKeyboardAuthorizationSettings keyboard;
    keyboard.m_usbTimeout = 30;
    AddWithSettings("KeyboardAuthorization", "keyboard_authorization", *keyboard.object());
    ProductExploitPreventionSettings exploit;
    exploit.m_action = 4;
    AddWithSettings("ExploitPrevention", "exploit_prevention", *exploit.object());
    // This kind gets a profile without a settings record, so its round trip has to work from the
    // profile alone.
    ASSERT_NE(tm.AddProfile("RemediationEngine", "remediation_engine"), nullptr);

    for (const std::uint32_t id : {kMdr, kKeyboardAuthorization, kExploitPrevention, kRemediationEngine}) {
        SCOPED_TRACE(id);
        ExpectReadApplyReadIsStable(id);
    }

    // The round trips above have already applied each kind once, so these checks start from
    // records that the facade itself has written.
    zul::anydescrptr_t read = Read(kMdr);
    static_cast<pex::MDR::Settings*>(read.get())->enabled.value = false;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(Stored<ProductMdrSettings>("MDR")->m_enabled, 0u);

    zul::anydescrptr_t action = Read(kExploitPrevention);
    // The stored action 4 reads as 0, and 4 is still expected in the record at the end, so the
    // unchanged apply in the loop must turn 0 back into 4.
    EXPECT_EQ(static_cast<std::uint32_t>(static_cast<pex::ExploitPrevention::Settings*>(action.get())->action.value), 0u);
    // Action 2 has to be refused as a conversion failure, leaving the stored 4 in place.
    static_cast<pex::ExploitPrevention::Settings*>(action.get())->action.value = pex::ExploitPrevention::Action{2};
    EXPECT_EQ(Facade().ApplySettings(action, SettingsType::WebApi), kConversionFailed);
    EXPECT_EQ(Stored<ProductExploitPreventionSettings>("ExploitPrevention")->m_action, 4u);
}

}  // namespace
