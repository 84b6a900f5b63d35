// The cloud EDR kind over its three profiles: the edition, its connection to the cloud and the
// EDR telemetry sent there.
#include <gtest/gtest.h>

#include <string>

#include "converters/detection/edr_zorvex_cloud_settings_converter.h"
#include "product/detection/connector_records.h"
#include "product/detection/edr_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/edr.h"

namespace threat_test {
namespace {

using Converter = pex::EdrZorvexCloudSettingsConverter;
using Settings = pex::EdrZorvexCloud::Settings;

// Copies by length into the standard type, so that product strings compare with u"" literals.
std::u16string Str16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }

// Fills the three profiles with distinct values, so that a field read from the wrong profile or
// record shows up as a wrong number or text.
class EdrZorvexCloudTest : public ThreatScanTest {
protected:
    EdrZorvexCloudTest() {
        ProductEdrCloudSettings cloud;
        ProductAgreement agreement;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // can't be used in a constructor.
        EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(agreement.m_text, zul::string16_t(u"eula-1"))));
        cloud.m_agreements.push_back(agreement);
        Mark(cloud, cloud.m_agreements, true, false);
        AddScanProfile("EdrZorvexCloud", "edr_zorvex_cloud", cloud.object()).m_enabled = 1;

        ProductConnectorSettings c;
        c.m_tunnelServer.m_address = zul::string16_t(u"tunnel.example");
        c.m_tunnelServer.m_port = 8080;
        c.m_useTunnelServer = 1;
        // The converter's timeout comes from this field: 600 here is the 600 that the reading test
        // expects.
        c.m_timeoutCopy = 600;
        AddScanProfile("CloudXdrConnector", "cloud_xdr_connector", c.object()).m_enabled = 1;

        ProductTelemetrySettings t;
        // Deliberately not JSON: reading must hand the stored text on without parsing it.
        t.m_includeRules = zul::string16_t(u"not json at all");
        t.m_agreements.push_back(zul::string8_t("telemetry-1"));
        t.m_tcpTunnel.m_port = 9;
        t.m_transfer.m_maxDataTransferTime = 45;
        // Unlike the other two profiles, m_enabled isn't set here, and the reading test expects
        // telemetry to be off.
        AddScanProfile("EdrTelemetryCloudXdr", "edr_telemetry_cloud_xdr", t.object());
    }
    ProductConnectorSettings& Connector() { return *SettingsOf<ProductConnectorSettings>("CloudXdrConnector"); }
    ProductEdrCloudSettings& Cloud() { return *SettingsOf<ProductEdrCloudSettings>("EdrZorvexCloud"); }
};

TEST_F(EdrZorvexCloudTest, ReadsTheThreeProfiles) {
    const Settings s = Read<Converter>();
    ASSERT_EQ(s.agreements.value.size(), 1u);
    EXPECT_EQ(Str16(s.agreements.value[0]), u"eula-1");
    EXPECT_EQ(FlagsOf(s.agreements), kMandatory);
    EXPECT_FALSE(s.disabledByCloudXdr.value);
    const auto& c = s.cloudXdrSettings;
    EXPECT_TRUE(c.enabled.value);
    EXPECT_EQ(c.timeout.value, 600u);
    EXPECT_TRUE(c.useTunnelServer.value);
    EXPECT_EQ(Str16(c.tunnelServer.address.value), u"tunnel.example");
    EXPECT_EQ(c.tunnelServer.port.value, 8080);
    const auto& t = c.edrTelemetrySettings;
    EXPECT_FALSE(t.enabled.value);
    EXPECT_EQ(Str16(t.includeRules.value), u"not json at all");  // stored as it is
    ASSERT_EQ(t.agreements.value.size(), 1u);
    EXPECT_EQ(t.tunnel.port.value, 9);
    EXPECT_EQ(t.eventTransferSettings.maximumDataTransferTime.value, 45);
}

// One setting is written to two places: the telemetry profile's own state and the connector's
// mode, which becomes 1 for on and 0 for off and also takes the setting's flags.
TEST_F(EdrZorvexCloudTest, TelemetryEnabledDecidesTheConnectorMode) {
    Settings s = Read<Converter>();
    s.cloudXdrSettings.edrTelemetrySettings.enabled = {true, true, false};
    Apply<Converter>(s);
    EXPECT_EQ(Connector().m_connectorMode, 1u);
    EXPECT_EQ(FlagsOf(Connector(), Connector().m_connectorMode), kMandatory);
    EXPECT_EQ(DataOf("EdrTelemetryCloudXdr").m_enabled, 1u);
    s.cloudXdrSettings.edrTelemetrySettings.enabled.value = false;
    Apply<Converter>(s);
    EXPECT_EQ(Connector().m_connectorMode, 0u);
}

// The setting is stored twice on apply: inverted in the profile's enabled state and directly in
// m_disabledByCloud. A change to one write must keep the other in step.
TEST_F(EdrZorvexCloudTest, DisabledByTheCloudDisablesTheEditionAndIsReadFromItsField) {
    Settings s = Read<Converter>();
    s.disabledByCloudXdr.value = true;
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("EdrZorvexCloud").m_enabled, 0u);
    EXPECT_EQ(Cloud().m_disabledByCloud, 1u);
    // Makes the two stored values disagree, enabled yet disabled by the cloud. The read still
    // gives true, so it can't be derived from the enabled state.
    DataOf("EdrZorvexCloud").m_enabled = 1;
    EXPECT_TRUE(Read<Converter>().disabledByCloudXdr.value);
    s.disabledByCloudXdr.value = false;
    // Applying an empty list must empty the stored one, not leave or extend the agreement from the
    // setup.
    s.agreements.value.clear();
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("EdrZorvexCloud").m_enabled, 1u);
    EXPECT_EQ(Cloud().m_disabledByCloud, 0u);
    EXPECT_EQ(Cloud().m_agreements.size(), 0u);
}

TEST_F(EdrZorvexCloudTest, TheTunnelPortTakesTheFlagsOfTheAddress) {
    Settings s = Read<Converter>();
    s.cloudXdrSettings.tunnelServer.address = {zul::string16_t(u"t2"), false, true};
    // The port asks for mandatory while its address above is locked. The value 7 is kept, but the
    // flags read back are the address's, so the port's own are lost.
    s.cloudXdrSettings.tunnelServer.port = {7, true, false};
    // The same holds for the telemetry tunnel: 5 is kept, while both requested flags are gone
    // after the round trip, as the last check shows.
    s.cloudXdrSettings.edrTelemetrySettings.tunnel.port = {5, true, true};
    Apply<Converter>(s);
    const Settings back = Read<Converter>();
    EXPECT_EQ(back.cloudXdrSettings.tunnelServer.port.value, 7);
    EXPECT_EQ(FlagsOf(back.cloudXdrSettings.tunnelServer.port), kLocked);
    EXPECT_EQ(FlagsOf(back.cloudXdrSettings.tunnelServer.address), kLocked);
    EXPECT_EQ(back.cloudXdrSettings.edrTelemetrySettings.tunnel.port.value, 5);
    EXPECT_EQ(FlagsOf(back.cloudXdrSettings.edrTelemetrySettings.tunnel.port), kNone);
}

// The setup's include rules are not JSON, so this also shows that applying accepts such text and
// returns it unchanged.
TEST_F(EdrZorvexCloudTest, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(EdrZorvexCloudTest, ARecordOfAnotherTypeFailsBothWays) {
    // The connector profile stays in place but loses its settings record, so the failure comes
    // from the missing record and not from a missing profile.
    DataOf("CloudXdrConnector").m_settings.reset();
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "edr_zorvex_cloud_settings_converter");
    // Default settings are enough here, as the write fails on the stored record whatever the
    // values are.
    EXPECT_TRUE(ApplyFails<Converter>(Settings{}));
}

}  // namespace
}  // namespace threat_test
