// Network isolation: the settings kind through its own functors, the start and stop task bodies,
// and the exclusion rules they share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/tasks/network_exclusion_rules.h"
#include "converters/tasks/network_isolation_settings_converter.h"
#include "converters/tasks/network_isolation_start_settings_converter.h"
#include "converters/tasks/network_isolation_stop_settings_converter.h"
#include "product/tasks/agent_task_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/response_tasks.h"

namespace threat_test {
namespace {

using Converter = pex::NetworkIsolationSettingsConverter;
using Settings = pex::NetworkIsolation::Settings;
using Start = pex::NetworkIsolationStartSettingsConverter;
using Stop = pex::NetworkIsolationStopSettingsConverter;
using product::response::NetworkExclusionRule;

// A rule with nearly all fields filled. The address is a number with the first octet in the top
// byte: 0xC0A80001 reads as 192.168.0.1. The data source is left unset on purpose, so tests can
// see how its absence is converted.
NetworkExclusionRule Ipv4Rule(const char* name, std::uint32_t address) {
    NetworkExclusionRule r;
    r.name = Text16(name);
    r.remoteAddress = zul::types::IpAddressVariant(zul::types::IpV4Address{address});
    r.hasRemoteAddress = true;
    r.protocol = 6;
    r.hasProtocol = true;
    r.localPorts.ranges.push_back({80, 80});
    r.localPorts.ranges.push_back({8000, 8100});
    r.localPorts.enabled = true;
    // The remote range is added without setting enabled, in contrast to the local ports. The read
    // test expects false here, so the flag is not derived from the ranges being present.
    r.remotePorts.ranges.push_back({443, 443});
    r.applications.push_back(Text16("C:\\app.exe"));
    r.hasApplications = true;
    return r;
}

class NetworkIsolationTest : public ThreatScanTest {
protected:
    // Stores a NetworkIsolation profile with the given rules in their order and returns the stored
    // settings, not the local s, which ends with the call.
    ProductNetworkIsolationSettings& AddIsolation(std::vector<NetworkExclusionRule> rules) {
        ProductNetworkIsolationSettings s;
        s.m_isolationDuration = 3600;
        for (auto& r : rules) s.m_exclusionRules.push_back(r);
        // The last two arguments are mandatory and locked. The rules get the first and the
        // duration the second, so a converter that mixed up the flags or the fields would be
        // noticed.
        Mark(s, s.m_exclusionRules, true, false);
        Mark(s, s.m_isolationDuration, false, true);
        AddScanProfile("NetworkIsolation", "xdr_networkisolation", s.object());
        return Stored();
    }
    // Looks the record up anew on each call, so a test calls it again after an apply. The profile
    // must exist, since the result is dereferenced unchecked.
    ProductNetworkIsolationSettings& Stored() { return *SettingsOf<ProductNetworkIsolationSettings>("NetworkIsolation"); }
};

TEST_F(NetworkIsolationTest, ReadsRulesInOrderWithTheirAddressesPortsAndDataSources) {
    // The second rule is the opposite of the first: no address, but a data source.
    NetworkExclusionRule withoutAddress;
    withoutAddress.name = Text16("no address");
    withoutAddress.dataSource = 1;
    withoutAddress.hasDataSource = true;
    AddIsolation({Ipv4Rule("web", 0xC0A80001u), withoutAddress});
    const Settings s = Read<Converter>();
    EXPECT_EQ(s.isolationDuration.value, 3600u);
    EXPECT_EQ(FlagsOf(s.isolationDuration), kLocked);
    EXPECT_EQ(FlagsOf(s.exclusionRules), kMandatory);
    ASSERT_EQ(s.exclusionRules.value.size(), 2u);
    const auto& web = s.exclusionRules.value[0];
    EXPECT_EQ(Utf8(web.name), "web");
    ASSERT_EQ(web.remoteAddress.ip.octets.size(), 4u);
    // 0xC0A80001 split from the top byte down: 0xC0 is 192, 0xA8 is 168, then 0 and 1. Reversed
    // byte order would give 1, 0, 168, 192.
    const std::uint8_t expected[] = {192, 168, 0, 1};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(web.remoteAddress.ip.octets[i], expected[i]);
    EXPECT_EQ(web.remoteAddress.ip.zoneIPv6.size(), 0u);
    EXPECT_TRUE(web.remoteAddress.enabled);
    EXPECT_EQ(web.protocol.id, 6);
    ASSERT_EQ(web.localPorts.portRange.size(), 2u);
    EXPECT_EQ(web.localPorts.portRange[1].start, 8000);
    EXPECT_EQ(web.localPorts.portRange[1].end, 8100);
    EXPECT_TRUE(web.localPorts.enabled);
    EXPECT_FALSE(web.remotePorts.enabled);
    EXPECT_EQ(web.dataSource, 2u);  // no data source
    ASSERT_EQ(web.applications.paths.size(), 1u);
    const auto& bare = s.exclusionRules.value[1];
    // A missing address becomes an empty octet list, not four zeros, which would be a real
    // address.
    EXPECT_TRUE(bare.remoteAddress.ip.octets.empty());
    EXPECT_EQ(bare.dataSource, 1u);
}

TEST_F(NetworkIsolationTest, AppliesRulesBackAndReadsTheSameStructure) {
    AddIsolation({Ipv4Rule("web", 0xC0A80001u)});
    Settings s = Read<Converter>();
    pex::NetworkIsolation::NetworkExclusionRule v6{};
    v6.name = Text16("v6");
    // Sixteen octets, 0x20 up to 0x2F, make an IPv6 address; the number of octets decides which
    // kind of address the product rule gets.
    for (int i = 0; i < 16; ++i) v6.remoteAddress.ip.octets.push_back(static_cast<std::uint8_t>(0x20 + i));
    v6.remoteAddress.ip.zoneIPv6 = Text16("eth0");  // no product field: dropped
    // Zero is a real data source, not the absence of one: this rule ends with hasDataSource set,
    // while the first rule, read as 2, ends without it.
    v6.dataSource = 0;
    s.exclusionRules.value.push_back(v6);
    s.exclusionRules.locked = true;
    // The order is value, mandatory, locked. A duration of zero has to be stored as it is,
    // replacing the 3600 from AddIsolation.
    s.isolationDuration = {0, true, false};
    Apply<Converter>(s);
    const ProductNetworkIsolationSettings& stored = Stored();
    EXPECT_EQ(stored.m_isolationDuration, 0u);
    ASSERT_EQ(stored.m_exclusionRules.size(), 2u);
    EXPECT_EQ(stored.m_exclusionRules[0].remoteAddress, zul::types::IpAddressVariant(zul::types::IpV4Address{0xC0A80001u}));
    EXPECT_EQ(stored.m_exclusionRules[1].remoteAddress.type(), 6u);
    EXPECT_TRUE(stored.m_exclusionRules[1].hasDataSource);
    EXPECT_FALSE(stored.m_exclusionRules[0].hasDataSource);
    // The list was read as mandatory and then locked, so both flags must reach the record.
    EXPECT_EQ(FlagsOf(stored, stored.m_exclusionRules), kBoth);

    Settings back = Read<Converter>();
    EXPECT_EQ(back.exclusionRules.value[1].remoteAddress.ip.zoneIPv6.size(), 0u);
    // The zone is the one thing lost on the way. Putting it back lets the JSON comparison cover
    // everything else in the two structures.
    back.exclusionRules.value[1].remoteAddress.ip.zoneIPv6 = Text16("eth0");
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(back));
}

TEST_F(NetworkIsolationTest, RefusesUnknownDataSourcesAndOctetCounts) {
    NetworkExclusionRule seven = Ipv4Rule("seven", 1);
    seven.dataSource = 7;
    seven.hasDataSource = true;
    AddIsolation({seven});
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.message, "Unknown value of DataSource: 7");

    // Clearing the flag is enough to make the record readable: the 7 is still there, but it is not
    // looked at while hasDataSource is false.
    Stored().m_exclusionRules[0].hasDataSource = false;
    Settings s = Read<Converter>();
    s.isolationDuration.value = 99;
    // Values 0, 1 and 2 are used elsewhere in these tests; 3 is refused. The message says "source"
    // when applying and "DataSource" when reading, so the two directions can be told apart.
    s.exclusionRules.value[0].dataSource = 3;
    auto store = StoreFor<Converter>();
    // Calls the converter directly, because the functor would replace the exception and its
    // message with a failed conversion, as the last check shows.
    const CheckFailure source = CheckFailureOf([&] { Converter(locator.get()).ApplySettings(s, *store); });
    EXPECT_EQ(source.message, "Unknown value of source: 3");
    // Back to the value for no data source, so that the address is the one thing left to refuse.
    // It already has four octets, and one more makes five, which fits neither IPv4 nor IPv6.
    s.exclusionRules.value[0].dataSource = 2;
    s.exclusionRules.value[0].remoteAddress.ip.octets.push_back(5);  // five octets
    const CheckFailure octets = CheckFailureOf([&] { Converter(locator.get()).ApplySettings(s, *store); });
    EXPECT_EQ(octets.message, "Unexpected number of octets: 5!");
    EXPECT_TRUE(ApplyFails<Converter>(s));  // through the functor: a failed conversion
}

TEST_F(NetworkIsolationTest, AnEmptyListKeepsItsFlagsAndAnotherRecordFailsWithTheInterfaceId) {
    AddIsolation({});
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.exclusionRules.value.empty());
    // The flags belong to the list as a whole and have to survive without a rule to carry them.
    EXPECT_EQ(FlagsOf(s.exclusionRules), kMandatory);

    // Stop settings are placed under the start task's profile, so the record exists but has the
    // wrong type.
    ProductNetworkIsolationStopSettings other;
    AddScanProfile("NetworkIsolationStart", "xdr_networkisolation_start", other.object());
    auto store = StoreFor<Start>();
    const CheckFailure start = CheckFailureOf([&] { Start(locator.get()).GetSettings(*store); });
    EXPECT_EQ(start.message, "eiid = 512");
    // The failure names the file of the plain isolation converter although Start was called, so
    // the check sits in code the two share.
    EXPECT_EQ(start.file, "network_isolation_settings_converter");
}

TEST_F(NetworkIsolationTest, TheStartTaskMarksItselfStartedAndKeepsAFullResponseId) {
    ProductNetworkIsolationStartSettings s;
    // All 64 bits are set, so a step that narrowed the id to 32 bits would turn it into 4294967295
    // and fail the test.
    s.m_responseId = ~std::uint64_t{0};
    s.m_isolationDuration = 60;
    // Gives m_started both flags but no value. The apply has to write 1 into it and leave these
    // flags alone.
    Mark(s, s.m_started, true, true);
    AddScanProfile("NetworkIsolationStart", "xdr_networkisolation_start", s.object());
    auto store = StoreFor<Start>();
    Start start(locator.get());
    auto read = start.GetSettings(*store);
    EXPECT_EQ(read.responseId.value, ~std::uint64_t{0});
    EXPECT_TRUE(read.exclusionRules.value.empty());
    // Uses the shared conversion from a product rule, so the added rule has the same shape as one
    // read from a record.
    read.exclusionRules.value.push_back(pex::network_isolation::ToNetworkExclusionRule(Ipv4Rule("r", 7)));
    read.responseId.mandatory = true;
    start.ApplySettings(read, *store);
    // ApplySettings is called without the functor here, so the test saves the store itself before
    // it looks at the record.
    store->SaveChanges();
    const auto& stored = *SettingsOf<ProductNetworkIsolationStartSettings>("NetworkIsolationStart");
    EXPECT_EQ(stored.m_started, 1u);
    EXPECT_EQ(FlagsOf(stored, stored.m_started), kBoth);  // its own flags untouched
    EXPECT_EQ(stored.m_responseId, ~std::uint64_t{0});
    EXPECT_EQ(FlagsOf(stored, stored.m_responseId), kMandatory);
    ASSERT_EQ(stored.m_exclusionRules.size(), 1u);
    // A second store is opened so that the comparison reads what was saved and not what the first
    // store still holds.
    auto again = StoreFor<Start>();
    EXPECT_EQ(Json<Start>(read), Json<Start>(Start(locator.get()).GetSettings(*again)));
}

TEST_F(NetworkIsolationTest, TheStopTaskCarriesItsResponseIdAndFailsWithoutMessageOnAnotherRecord) {
    ProductNetworkIsolationStopSettings s;
    s.m_responseId = 42;
    AddScanProfile("NetworkIsolationStop", "xdr_networkisolation_stop", s.object());
    auto store = StoreFor<Stop>();
    auto read = Stop::GetSettings(*store);
    EXPECT_EQ(read.responseId.value, 42u);
    // Value, mandatory, locked: the id gets just the locked flag, where the start task's test used
    // mandatory.
    read.responseId = {~std::uint64_t{0}, false, true};
    Stop::ApplySettings(read, *store);
    store->SaveChanges();
    const auto& stored = *SettingsOf<ProductNetworkIsolationStopSettings>("NetworkIsolationStop");
    EXPECT_EQ(stored.m_responseId, ~std::uint64_t{0});
    EXPECT_EQ(FlagsOf(stored, stored.m_responseId), kLocked);

    ProductNetworkIsolationStartSettings other;
    // Swaps the settings under the existing profile for those of the start task, then opens a new
    // store on them.
    ASSERT_EQ(tessel.SetSettings("NetworkIsolationStop", *other.object()), 0u);
    auto mistyped = StoreFor<Stop>();
    const CheckFailure failure = CheckFailureOf([&] { Stop::GetSettings(*mistyped); });
    EXPECT_TRUE(failure.thrown);
    // The start task reports an interface id in this case; the stop task gives no text. The thrown
    // flag is checked as well, because an empty message alone would prove little.
    EXPECT_EQ(failure.message, "");
}

}  // namespace
}  // namespace threat_test
