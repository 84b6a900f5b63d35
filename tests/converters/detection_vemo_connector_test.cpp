// The connector kind over the "VemoConnector" and "EdrTelemetry" profiles of the host's task
// manager: its two modes, the on-premises element and the exclusion rule documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/detection/vemo_connector_settings_converter.h"
#include "product/detection/connector_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "zul/text/string_conversions.h"
#include "schema/gen/schema/edr.h"

namespace threat_test {
namespace {

using Converter = pex::VemoConnectorSettingsConverter;
using Settings = pex::VemoConnector::Settings;

// Copies by data and size, so the text needs no terminator and a null inside it is kept.
std::u16string Str16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }
zul::string16_t Text16(const std::u16string& s) { return zul::text::Cast<zul::string16_t>(s.data(), s.size()); }

// Base for tests that need both profiles at once, since the converter builds a single Settings
// structure from the connector record and the telemetry record.
class VemoConnectorTest : public ThreatScanTest {
protected:
    // Fills both records with values that differ from field to field, so that a test can tell
    // which product field a setting was read from. The two booleans become the profiles' own
    // enabled switches, which lie outside the records.
    void AddProfiles(std::uint32_t mode, bool connectorOn = true, bool telemetryOn = true) {
        ProductConnectorSettings c;
        ProductServerAddress address;
        address.m_address = zul::string16_t(u"vemo.example");
        address.m_port = 443;
        c.m_servers.push_back(address);
        c.m_synchronizationPeriod = 300;
        // The two timeouts differ on purpose: the setting reads as 10000, which shows that
        // m_timeoutCopy is the source and m_timeout isn't.
        c.m_timeout = 1;
        c.m_timeoutCopy = 10000;
        c.m_useProxy = 1;
        c.m_transfer.m_maxEventsInHour = 3000;
        c.m_connectorMode = mode;
        Mark(c, c.m_servers, true, false);
        // This field belongs to the nested transfer record, so its flags are marked on that record
        // and not on the connector record around it.
        Mark(c.m_transfer, c.m_transfer.m_maxEventsInHour, false, true);
        AddScanProfile("VemoConnector", "xdr_vemo_connector", c.object()).m_enabled = connectorOn ? 1 : 0;

        ProductTelemetrySettings t;
        ProductTelemetryServer server;
        server.m_address = zul::string16_t(u"edr.example");
        server.m_port = 8443;
        t.m_servers.push_back(server);
        ProductTelemetryEventType type;
        type.m_type = zul::string16_t(u"process");
        type.m_collect = 1;
        t.m_eventTypes.push_back(type);
        t.m_timeoutCopy = 77;
        t.m_limits.m_maxEventsInHour = 12;
        t.m_transfer.m_minPacketsInFallbackIteration = 2;
        t.m_includeRules = zul::string16_t(u"{\"inclusiveRules\":[1]}");
        t.m_excludeRules = zul::string16_t(u"{\"rules\":[2]}");
        // Only the exclude rules are marked. The exclusion list is later expected to read with
        // both flags, so they come from this field.
        Mark(t, t.m_excludeRules, true, true);
        AddScanProfile("EdrTelemetry", "edr_telemetry", t.object()).m_enabled = telemetryOn ? 1 : 0;
    }
    ProductConnectorSettings& Connector() { return *SettingsOf<ProductConnectorSettings>("VemoConnector"); }
    ProductTelemetrySettings& Telemetry() { return *SettingsOf<ProductTelemetrySettings>("EdrTelemetry"); }
};

// The first two members are the product state to set up, the last three are what the read must
// give.
struct ModeCase {
    std::uint32_t productMode;
    bool profileOn;
    bool enabled;
    std::uint32_t mode;
    bool elementEnabled;
};

class VemoConnectorModes : public VemoConnectorTest, public testing::WithParamInterface<ModeCase> {};

// In mode 1 the root switch reads as off and the on-premises element shows the profile's switch.
// In the other modes tested the element reads as off. One element is present in every case.
TEST_P(VemoConnectorModes, TheConnectorModeDecidesWhichSwitchReadsEnabled) {
    const ModeCase& c = GetParam();
    AddProfiles(c.productMode, c.profileOn);
    const Settings s = Read<Converter>();
    EXPECT_EQ(s.enabled.value, c.enabled);
    EXPECT_EQ(static_cast<std::uint32_t>(s.mode.value), c.mode);
    ASSERT_EQ(s.edrOnPremSettings.value.size(), 1u);
    EXPECT_EQ(s.edrOnPremSettings.value[0].enabled, c.elementEnabled);
}

// With the profile on, product mode 0 gives enabled true, mode 1 gives enabled false with the
// element on, and mode 2 reads as mode 0 with both switches off. With the profile off, both
// switches are off, but mode 1 still reads as 1.
INSTANTIATE_TEST_SUITE_P(Cases, VemoConnectorModes,
                         testing::Values(ModeCase{0, true, true, 0, false}, ModeCase{1, true, false, 1, true},
                                         ModeCase{2, true, false, 0, false}, ModeCase{0, false, false, 0, false},
                                         ModeCase{1, false, false, 1, false}));

// Follows the fixture's values into the structure: connector fields land at the top level, the
// telemetry record's servers and limits inside the on-premises element, and its rule texts in the
// exclusion list.
TEST_F(VemoConnectorTest, ReadsEveryPartWithTheFlagsOfItsField) {
    AddProfiles(0);
    const Settings s = Read<Converter>();
    ASSERT_EQ(s.vemoServers.value.size(), 1u);
    EXPECT_EQ(Str16(s.vemoServers.value[0].address), u"vemo.example");
    EXPECT_EQ(FlagsOf(s.vemoServers), kMandatory);
    EXPECT_EQ(s.timeout.value, 10000u);
    EXPECT_EQ(s.eventTransferSettings.maximumNumberOfEventsInHour.value, 3000);
    EXPECT_EQ(FlagsOf(s.eventTransferSettings.maximumNumberOfEventsInHour), kLocked);
    ASSERT_EQ(s.eventTypes.value.size(), 1u);
    EXPECT_TRUE(s.eventTypes.value[0].collect);
    // The element exists in platform mode too, so the telemetry settings can be read whatever the
    // mode is. The size of the list was not asserted here, but the modes test covers it.
    const auto& t = s.edrOnPremSettings.value[0].edrTelemetrySettings;
    EXPECT_TRUE(t.enabled);
    EXPECT_TRUE(t.collectTelemetry);
    ASSERT_EQ(t.edrTelemetryServers.size(), 1u);
    EXPECT_EQ(t.edrTelemetryServers[0].port, 8443);
    EXPECT_EQ(t.timeout, 77u);
    EXPECT_EQ(t.maximumNumberOfEventsInHour, 12);
    EXPECT_EQ(t.minPacketsInFallbackSendIteration, 2u);
    ASSERT_EQ(s.edrTelemetryExclusions.value.size(), 1u);
    EXPECT_EQ(Str16(s.edrTelemetryExclusions.value[0].excludeRules), u"{\"rules\":[2]}");
    EXPECT_EQ(FlagsOf(s.edrTelemetryExclusions), kBoth);
}

// The two structures are compared through their JSON text, so a difference in a value or flag that
// the text carries fails the test without a comparison for each field.
TEST_F(VemoConnectorTest, ReadApplyReadGivesTheSameStructureInPlatformMode) {
    AddProfiles(0);
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(VemoConnectorTest, ReadApplyReadGivesTheSameStructureOnPremises) {
    // Mode 1 with the connector profile on and the telemetry profile off.
    AddProfiles(1, true, false);
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    // On premises the connector fields take the flags of the element list.
    const Settings second = Read<Converter>();
    EXPECT_EQ(FlagsOf(second.vemoServers), kNone);
    Settings expected = first;
    // The fixture marked the servers mandatory and the element list has no flags, so the first
    // apply clears that mark. It is the one difference expected between the two reads.
    expected.vemoServers.mandatory = false;
    EXPECT_EQ(Json<Converter>(expected), Json<Converter>(second));
    // A second round must change nothing more, now that the connector fields already carry the
    // list's flags.
    Apply<Converter>(second);
    EXPECT_EQ(Json<Converter>(second), Json<Converter>(Read<Converter>()));
}

// Mode 1 combined with an enabled root and enabled telemetry is refused as a whole. The timeout
// and the event types are changed as well, so that a write made before the check would leave a
// trace.
TEST_F(VemoConnectorTest, OnPremisesWithTheRootAndTheTelemetryEnabledFailsBeforeAnyWrite) {
    AddProfiles(0);
    Settings s = Read<Converter>();
    s.mode.value = pex::VemoConnector::Mode{1};
    s.enabled.value = true;
    s.edrOnPremSettings.value[0].edrTelemetrySettings.enabled = true;
    s.edrOnPremSettings.value[0].timeout = 5;
    s.eventTypes.value.clear();
    auto store = StoreFor<Converter>();
    // The converter is called directly on a store so that the test can look at the failure itself,
    // with its file name, and not just at the fact that it failed.
    const CheckFailure failure = CheckFailureOf([&] { Converter().ApplySettings(s, *store); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, "vemo_connector_settings_converter");
    // Mode 0, timeout 10000 and one event type are the values from AddProfiles, while the refused
    // settings asked for mode 1, timeout 5 and an empty list.
    EXPECT_EQ(Connector().m_connectorMode, 0u);
    EXPECT_EQ(Connector().m_timeoutCopy, 10000u);
    EXPECT_EQ(Telemetry().m_eventTypes.size(), 1u);
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

// With several elements the last one counts: the elements carry 1111 and 2222, and 2222 is stored.
TEST_F(VemoConnectorTest, OnPremisesUsesTheLastElementAndDisablesTelemetryWithoutCollection) {
    AddProfiles(0);
    Settings s = Read<Converter>();
    s.mode.value = pex::VemoConnector::Mode{1};
    s.enabled.value = false;
    // This is a copy, so the changes made to it below don't touch the first element.
    pex::VemoConnector::EdrOnPremSettings last = s.edrOnPremSettings.value[0];
    s.edrOnPremSettings.value[0].timeout = 1111;
    last.enabled = true;
    last.timeout = 2222;
    last.edrTelemetrySettings.enabled = true;
    last.edrTelemetrySettings.collectTelemetry = false;
    last.edrTelemetrySettings.timeout = 3333;
    s.edrOnPremSettings.value.push_back(last);
    // The lock is set on the list and not on the timeout, and must turn up on the connector's
    // timeout field.
    s.edrOnPremSettings.locked = true;
    Apply<Converter>(s);
    EXPECT_EQ(Connector().m_connectorMode, 1u);
    // One setting writes both timeout fields, although the read uses just m_timeoutCopy.
    EXPECT_EQ(Connector().m_timeout, 2222u);
    EXPECT_EQ(Connector().m_timeoutCopy, 2222u);
    EXPECT_EQ(FlagsOf(Connector(), Connector().m_timeoutCopy), kLocked);
    // The root switch was set to false. In mode 1 the connector profile's switch follows the
    // element's enabled value, here true.
    EXPECT_EQ(DataOf("VemoConnector").m_enabled, 1u);
    EXPECT_EQ(Telemetry().m_timeoutCopy, 3333u);
    // The telemetry settings are enabled but collect nothing, and the profile's switch ends up
    // off: both values have to be true for it to be on.
    EXPECT_EQ(DataOf("EdrTelemetry").m_enabled, 0u);
    ASSERT_EQ(Telemetry().m_servers.size(), 1u);
    EXPECT_EQ(Telemetry().m_servers[0].m_transport, 2u);
}

// Without an element there is no source for the connector fields, so neither the mode nor the
// timeout of 9 is stored. Event types and rules have lists of their own and are still written,
// here as empty.
TEST_F(VemoConnectorTest, OnPremisesWithoutElementsWritesOnlyEventTypesAndRules) {
    AddProfiles(0);
    Settings s = Read<Converter>();
    s.mode.value = pex::VemoConnector::Mode{1};
    s.edrOnPremSettings.value.clear();
    s.eventTypes.value.clear();
    s.edrTelemetryExclusions.value.clear();
    s.timeout.value = 9;
    Apply<Converter>(s);
    EXPECT_EQ(Connector().m_connectorMode, 0u);
    EXPECT_EQ(Connector().m_timeoutCopy, 10000u);
    EXPECT_EQ(Telemetry().m_timeoutCopy, 77u);
    EXPECT_EQ(Telemetry().m_eventTypes.size(), 0u);
    EXPECT_TRUE(Str16(Telemetry().m_includeRules).empty());
    EXPECT_TRUE(Str16(Telemetry().m_excludeRules).empty());
}

// The product has one text field for each kind of rule, so the arrays of all list elements are
// joined in order: [1] and the added string give [1,"é"].
TEST_F(VemoConnectorTest, ExclusionElementsMergeIntoOneDocumentPerField) {
    AddProfiles(0);
    Settings s = Read<Converter>();
    pex::VemoConnector::EdrTelemetryExclusions more{};
    more.includeRules = Text16(u"{\"inclusiveRules\":[\"\u00e9\"]}");
    // 0xD800 is a high surrogate without its partner and so is not valid UTF-16. The stored text
    // has U+FFFD in its place.
    more.excludeRules = Text16(std::u16string(u"{\"rules\":[\"a") + char16_t(0xD800) + u"\"]}");
    s.edrTelemetryExclusions.value.push_back(more);
    s.edrTelemetryExclusions.mandatory = false;
    Apply<Converter>(s);
    EXPECT_EQ(Str16(Telemetry().m_includeRules), u"{\"inclusiveRules\":[1,\"\u00e9\"]}");
    EXPECT_EQ(Str16(Telemetry().m_excludeRules), u"{\"rules\":[2,\"a\uFFFD\"]}");
    // The fixture marked the exclude rules with both flags. Clearing mandatory on the list leaves
    // locked, and the include rules, which had no flags of their own, take it too.
    EXPECT_EQ(FlagsOf(Telemetry(), Telemetry().m_includeRules), kLocked);

    const Settings back = Read<Converter>();
    // The joined document reads back as one element, so applying it again must not append the same
    // rules a second time.
    ASSERT_EQ(back.edrTelemetryExclusions.value.size(), 1u);
    Apply<Converter>(back);
    EXPECT_EQ(Str16(Telemetry().m_includeRules), u"{\"inclusiveRules\":[1,\"\u00e9\"]}");
}

// The text "[1,2]" has an array at its top level, where the rule documents in this test are
// objects with a named array. Such a text can't be merged, so the apply fails and the stored rules
// stay as they were.
TEST_F(VemoConnectorTest, AnExclusionTextThatIsNotJsonFailsTheApplyAsAConversionFailure) {
    AddProfiles(0);
    Settings s = Read<Converter>();
    s.edrTelemetryExclusions.value[0].excludeRules = Text16(u"[1,2]");
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Str16(Telemetry().m_excludeRules), u"{\"rules\":[2]}");
}

}  // namespace
}  // namespace threat_test
