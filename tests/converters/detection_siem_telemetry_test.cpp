// The SIEM telemetry kind over the "SiemTelemetry" profile of the host's task manager: the
// transport of each server carries its protocol and the use of TLS.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converters/detection/siem_telemetry_settings_converter.h"
#include "product/detection/connector_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/edr.h"

namespace threat_test {
namespace {

using Converter = pex::SiemTelemetrySettingsConverter;
using Settings = pex::SiemTelemetry::Settings;

// Copies the product string into a standard one so that the checks can compare it with a literal;
// the length comes from size(), so no terminator is relied on.
std::u16string Str16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }

// Each test builds the product record, sends it through the converter with Read or Apply, and then
// checks the compatible structure or the stored record.
class SiemTelemetryTest : public ThreatScanTest {
protected:
    // Adds one server for each transport, in the given order, with ports counting up from 514:
    // five transports give ports 514 to 518. An empty list gives a profile without servers.
    void AddSiemProfile(const std::vector<std::uint32_t>& transports) {
        ProductTelemetrySettings s;
        std::uint32_t port = 514;
        for (const std::uint32_t transport : transports) {
            ProductTelemetryServer server;
            server.m_address = zul::string16_t(u"siem.example");
            server.m_port = port++;
            server.m_transport = transport;
            s.m_servers.push_back(server);
        }
        // The two timeouts differ on purpose, so a read of 45 can only have come from the copy.
        s.m_timeout = 11;
        s.m_timeoutCopy = 45;
        s.m_includeRules = zul::string16_t(u"{\"inclusiveRules\":[]}");
        s.m_excludeRules = zul::string16_t(u"{\"rules\":[\"\u00e9\"]}");
        s.m_transfer.m_maxDataTransferTime = 90;
        s.m_useClientPinnedCertificate = 1;
        // The last two arguments of Mark are the mandatory and the locked bit. Each field gets its
        // own combination, so flags taken from the wrong field show up in the read test.
        Mark(s, s.m_servers, true, false);
        Mark(s, s.m_timeoutCopy, false, true);
        Mark(s.m_transfer, s.m_transfer.m_maxDataTransferTime, true, true);
        cTmProfileData& data = AddScanProfile("SiemTelemetry", "siem_edr_telemetry", s.object());
        data.m_enabled = 1;
    }
    // Dereferences the lookup without a check, so the profile must have been added first.
    ProductTelemetrySettings& Stored() { return *SettingsOf<ProductTelemetrySettings>("SiemTelemetry"); }
};

TEST_F(SiemTelemetryTest, ReadsTransportsAsProtocolsAndTlsFromTransportOne) {
    // Transports 0 and 1 both read as protocol 0 and differ only in TLS; 2 reads as 2, while 3 and
    // the out-of-table 7 both read as 1.
    AddSiemProfile({0, 1, 2, 3, 7});
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    ASSERT_EQ(s.siemServers.value.size(), 5u);
    const std::uint32_t protocols[] = {0, 0, 2, 1, 1};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.siemServers.value[i].protocol, protocols[i]) << i;
    EXPECT_EQ(s.siemServers.value[4].port, 518u);
    EXPECT_EQ(Str16(s.siemServers.value[0].address), u"siem.example");
    EXPECT_EQ(FlagsOf(s.siemServers), kMandatory);
    // One server with transport 1 among the five is enough to turn the single TLS switch on.
    EXPECT_TRUE(s.useTlsEncryption.value);
    EXPECT_EQ(FlagsOf(s.useTlsEncryption), kMandatory);  // the server list's flags
    EXPECT_EQ(s.timeout.value, 45u);                     // the second copy
    EXPECT_EQ(FlagsOf(s.timeout), kLocked);
    EXPECT_EQ(s.eventTransferSettings.maximumDataTransferTime.value, 90u);
    EXPECT_EQ(FlagsOf(s.eventTransferSettings.maximumDataTransferTime), kBoth);
    EXPECT_EQ(Str16(s.excludeRules.value), u"{\"rules\":[\"\u00e9\"]}");
    EXPECT_TRUE(s.useClientPinnedCertificate.value);
    // The protocol at the root is not derived from the servers: it stays 0 without flags although
    // the list holds protocols 1 and 2.
    EXPECT_EQ(static_cast<std::uint32_t>(s.protocol.value), 0u);
    EXPECT_EQ(FlagsOf(s.protocol), kNone);
}

TEST_F(SiemTelemetryTest, WithoutTransportOneTlsReadsFalse) {
    AddSiemProfile({0, 2});
    EXPECT_FALSE(Read<Converter>().useTlsEncryption.value);
}

TEST_F(SiemTelemetryTest, AppliesProtocolsAsTransportsWithTlsOnlyForProtocolZero) {
    AddSiemProfile({});
    Settings s = Read<Converter>();
    // Protocol 5 lies outside the table and is written like protocol 1, as transport 3.
    for (const std::uint32_t protocol : {0u, 1u, 2u, 5u}) {
        pex::SiemTelemetry::SiemServer server{};
        server.address = zul::string16_t(u"s");
        server.port = 600 + protocol;
        server.protocol = protocol;
        s.siemServers.value.push_back(server);
    }
    s.siemServers.mandatory = false;
    s.siemServers.locked = true;
    // The values in braces are value, mandatory, locked. These TLS flags are set to both, yet the
    // stored list ends up only locked, because its flags come from siemServers.
    s.useTlsEncryption = {true, true, true};
    s.timeout = {33, true, false};
    Apply<Converter>(s);
    const ProductTelemetrySettings& stored = Stored();
    ASSERT_EQ(stored.m_servers.size(), 4u);
    // With TLS on, protocol 0 becomes transport 1; 1 becomes 3, 2 stays 2 and 5 becomes 3.
    const std::uint32_t transports[] = {1, 3, 2, 3};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(stored.m_servers[i].m_transport, transports[i]) << i;
    EXPECT_EQ(FlagsOf(stored, stored.m_servers), kLocked);
    EXPECT_EQ(stored.m_timeout, 33u);
    EXPECT_EQ(stored.m_timeoutCopy, 33u);
    EXPECT_EQ(FlagsOf(stored, stored.m_timeout), kMandatory);
    EXPECT_EQ(FlagsOf(stored, stored.m_timeoutCopy), kMandatory);

    const Settings back = Read<Converter>();
    // The last server went in as protocol 5 and comes back as 1, since transport 3 no longer tells
    // the two apart.
    const std::uint32_t protocols[] = {0, 1, 2, 1};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(back.siemServers.value[i].protocol, protocols[i]) << i;
    EXPECT_TRUE(back.useTlsEncryption.value);

    // Turning TLS off changes only the protocol 0 server, from transport 1 to 0; protocol 2 keeps
    // transport 2 either way.
    s.useTlsEncryption.value = false;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_servers[0].m_transport, 0u);
    EXPECT_EQ(Stored().m_servers[2].m_transport, 2u);
}

TEST_F(SiemTelemetryTest, ReadApplyReadGivesTheSameStructure) {
    // Transports 1 and 3 are the values a write produces again; a 7 would be read as protocol 1
    // and stored as 3.
    AddSiemProfile({1, 3});
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
    EXPECT_EQ(DataOf("SiemTelemetry").m_enabled, 1u);
}

TEST_F(SiemTelemetryTest, AProfileWithoutTelemetrySettingsFailsBothWays) {
    ProductConnectorSettings other;  // a settings record of another kind
    AddScanProfile("SiemTelemetry", "siem_edr_telemetry", other.object());
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "siem_telemetry_settings_converter");
    EXPECT_EQ(read.message, "");
    auto store = StoreFor<Converter>();
    const CheckFailure apply = CheckFailureOf([&] { Converter().ApplySettings(Settings{}, *store); });
    EXPECT_TRUE(apply.thrown);
    // Differing lines show that reading and applying each make their own check of the record type.
    EXPECT_NE(apply.line, read.line);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
