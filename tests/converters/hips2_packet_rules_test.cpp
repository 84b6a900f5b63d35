// Network packet rules read from rule items, their services and IP ranges.
#include "converters/hips/hips_packet_rules.h"

#include "converters/hips/hips_addresses.h"
#include "host/counting_allocator.h"
#include "hips_test_fixture.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

// These tests build product rule items and resource nodes, convert them to network packet rules,
// and write changed rules back. A rule item names its service node in m_nResID and its scope in
// m_nResID2, and the node's m_data holds the cWebService or cIpRange record that the converters
// read. The fixture registers the allocator with the locator and sets up a service root (id 7) and
// a range root (id 8), which reading and writing both depend on. The later suites are aliases of
// this fixture, so they share its helpers and its settings record, and they mostly check a write
// by reading the list again.
class Hips2PacketRulesTest : public HipsTest {
protected:
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    CHipsSettings s;
    // Both pointers lead into the resource tree owned by s. Once a test clears
    // m_resourceRoot.m_vChilds they must not be used again.
    CHipsResource* services = nullptr;
    CHipsResource* ranges = nullptr;

    Hips2PacketRulesTest() {
        locator->Register<zul::IAllocator>(allocator.get());
        InitRoots(s);
        services = AddRes(s.m_resourceRoot, 7, "services");
        ranges = AddRes(s.m_resourceRoot, 8, "ranges");
    }
    // A record reaches a node through assign, where 0 means success. ASSERT_EQ leaves just this
    // helper on failure, so the calling test still runs on.
    static void Give(CHipsResource& node, const cWebService& service) {
        ASSERT_EQ(node.m_data.assign(*service.object()), 0u);
    }
    // Baseline service for most tests: protocol 6, with option bit 0x1 set so that the protocol
    // counts, and one remote port range 80-81. It returns a value, which rules out ASSERT_EQ here,
    // hence the EXPECT_EQ.
    static cWebService Tcp() {
        cWebService service;
        service.m_nProto = 6;
        service.m_direction = 3;
        service.m_options = 0x1;
        cPortRange port;
        port.m_first = 80;
        port.m_last = 81;
        EXPECT_EQ(service.m_remotePorts.push_back(port), 0u);
        return service;
    }
    // Converts the whole rule list. Without an application it yields the rules whose application
    // id is 0, with one it yields that application's rules. The optional vector receives, for each
    // rule returned, its position in m_vecRules.
    zul::types::vector_t<Hips::NetworkPacketRule> Read(const CHipsApplication* app = nullptr,
                                                       zul::types::vector_t<std::uint32_t>* indices = nullptr) {
        return ConvertToPexNetworkPacketRules(locator.get(), s, app, indices);
    }
};

// Fields the service does not carry, such as log, come through from the template, while direction,
// protocol, ttl and adapters are filled from the record.
TEST_F(Hips2PacketRulesTest, ServiceFieldsFillTheTemplate) {
    cWebService service = Tcp();
    // Bit 0x8 says that m_ttl counts. It is added to the 0x1 already set by Tcp(), so protocol and
    // ttl are both read.
    service.m_options |= 0x8;
    service.m_ttl = 64;
    cNetworkAdapter adapter;
    Set(adapter.m_name, "eth0");
    adapter.m_interfaceType = 100;
    cMacAddress mac;
    mac.m_type = 2;
    // A MAC address is one 48-bit number with its first byte on top: 0x0011223344AA gives byte0 =
    // 0x00, byte1 = 0x11 and byte5 = 0xAA. The second number is split the same way, from 0xFF down
    // to 0x01.
    mac.m_first = 0x0011223344AAull;
    mac.m_second = 0xFFEEDDCCBB01ull;
    ASSERT_EQ(adapter.m_macAddresses.push_back(mac), 0u);
    ASSERT_EQ(service.m_adapters.push_back(adapter), 0u);
    Hips::NetworkPacketRule templ;
    templ.log = true;
    const auto rule = ConvertToPexNetworkPacketRule(locator.get(), service, templ);
    EXPECT_TRUE(rule.log);
    // Direction and interface type are mapped, not copied: product direction 3 becomes 2 here, and
    // interface type 100 becomes 9 below.
    EXPECT_EQ(rule.packetDirection, 2u);
    ASSERT_EQ(rule.protocol.GetSerId(), Hips::TCP::eIID);
    ASSERT_EQ(rule.protocol.as<Hips::TCP>().remotePorts.size(), 1u);
    EXPECT_EQ(rule.protocol.as<Hips::TCP>().remotePorts[0].begin, 80u);
    EXPECT_EQ(rule.protocol.as<Hips::TCP>().remotePorts[0].end, 81u);
    EXPECT_TRUE(rule.protocol.as<Hips::TCP>().localPorts.empty());
    ASSERT_EQ(rule.ttl.GetSerId(), Hips::TTLSettings::eIID);
    EXPECT_EQ(rule.ttl.as<Hips::TTLSettings>().value, 64u);
    ASSERT_EQ(rule.networkAdapters.size(), 1u);
    const auto& binding = rule.networkAdapters[0];
    EXPECT_EQ(std::u16string(binding.adapterName.c_str()), u"eth0");
    EXPECT_EQ(binding.interfaceType, 9u);
    ASSERT_EQ(binding.macAddresses.size(), 1u);
    EXPECT_EQ(binding.macAddresses[0].type, 2u);
    EXPECT_EQ(binding.macAddresses[0].addressData0.byte0, 0x00u);
    EXPECT_EQ(binding.macAddresses[0].addressData0.byte1, 0x11u);
    EXPECT_EQ(binding.macAddresses[0].addressData0.byte5, 0xAAu);
    EXPECT_EQ(binding.macAddresses[0].addressData1.byte0, 0xFFu);
    EXPECT_EQ(binding.macAddresses[0].addressData1.byte5, 0x01u);
}

// The same bad protocol number is tried with and without its option bit. With the bit clear the
// number is never judged and the slot stays empty; with it set, 99 has no counterpart and the
// conversion throws.
TEST_F(Hips2PacketRulesTest, ProtocolNeedsOptionBitZero) {
    cWebService service = Tcp();
    service.m_options = 0;
    service.m_nProto = 99;  // ignored without the option bit
    EXPECT_TRUE(ConvertToPexNetworkPacketRule(locator.get(), service, {}).protocol.empty());
    service.m_options = 0x1;
    try {
        ConvertToPexNetworkPacketRule(locator.get(), service, {});
        FAIL() << "protocol 99 accepted";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), zul::eInvalidArgument);
        // The line number and the message text are part of what the exception reports, so they are
        // pinned along with the result code.
        EXPECT_EQ(e.GetLine(), 614);
        const std::u16string message(e.GetMessage().c_str());
        EXPECT_NE(message.find(u"Invalid chips parameter `cWebService::m_nProto' value (99)"), std::u16string::npos);
    }
}

// Three option bits stack up for ICMP: 0x1 for the protocol, 0x4 for the type and 0x2 for the
// code. With 0x1 alone the protocol is ICMPv6 and its type slot stays empty.
TEST_F(Hips2PacketRulesTest, IcmpTypesAndCodes) {
    cWebService service;
    service.m_direction = 1;
    service.m_nProto = 58;
    service.m_options = 0x1;
    auto rule = ConvertToPexNetworkPacketRule(locator.get(), service, {});
    ASSERT_EQ(rule.protocol.GetSerId(), Hips::ICMPv6::eIID);
    EXPECT_TRUE(rule.protocol.as<Hips::ICMPv6>().type.empty());

    service.m_options = 0x1 | 0x4 | 0x2;
    // Types go through a table: 151 becomes 26 for ICMPv6. The code is passed on unchanged, so 2
    // stays 2.
    service.m_icmpType = 151;
    service.m_icmpCode = 2;
    rule = ConvertToPexNetworkPacketRule(locator.get(), service, {});
    // This reference points inside rule, so it may be used only until rule is assigned again
    // further down.
    const auto& type = rule.protocol.as<Hips::ICMPv6>().type;
    ASSERT_EQ(type.GetSerId(), Hips::ICMPv6TypeSettings::eIID);
    EXPECT_EQ(type.as<Hips::ICMPv6TypeSettings>().value, 26u);
    ASSERT_EQ(type.as<Hips::ICMPv6TypeSettings>().code.GetSerId(), Hips::ICMPCodeSettings::eIID);
    EXPECT_EQ(type.as<Hips::ICMPv6TypeSettings>().code.as<Hips::ICMPCodeSettings>().value, 2u);

    service.m_icmpType = 150;  // no compatible ICMPv6 type
    EXPECT_THROW(ConvertToPexNetworkPacketRule(locator.get(), service, {}), zul::CheckFailedException);

    // The protocol number picks the type table. Under protocol 1 the type 41 becomes 27, a row of
    // the ICMPv4 table.
    service.m_nProto = 1;
    // Bit 0x2 is now clear while m_icmpCode still holds 2 from above, which shows that the bit
    // decides, not the leftover value.
    service.m_options = 0x1 | 0x4;
    service.m_icmpType = 41;
    rule = ConvertToPexNetworkPacketRule(locator.get(), service, {});
    ASSERT_EQ(rule.protocol.GetSerId(), Hips::ICMP::eIID);
    const auto& v4 = rule.protocol.as<Hips::ICMP>().type;
    EXPECT_EQ(v4.as<Hips::ICMPTypeSettings>().value, 27u);
    EXPECT_TRUE(v4.as<Hips::ICMPTypeSettings>().code.empty());
}

// Five items go in and two come out. An item of another application, one whose service node is
// missing and one whose node has no data are passed over without an error.
TEST_F(Hips2PacketRulesTest, ListTakesTheApplicationsRulesAndSkipsMissingServices) {
    CHipsResource* http = AddRes(*services, 100, "http");
    Give(*http, Tcp());
    AddRes(*services, 101, "bare");  // no data record
    // The last two arguments are the access flags and the item flags. Access 0x7 splits into low
    // bits 3, read as action 1, and bit 0x4, read as log. Item flags 0x3 give enabled (0x1) and
    // userChanged (0x2).
    AddRule(s.m_vecRules, 1, 0, 100, 0x3 | 0x4, 0x3);
    AddRule(s.m_vecRules, 2, 0x55, 100, 0x0);       // another application's rule
    AddRule(s.m_vecRules, 3, 0, 999, 0x0);          // resource missing
    AddRule(s.m_vecRules, 4, 0, 101, 0x0);          // resource without data
    // Access 0x2 reads as action 2 without log, and item flags 0 leave the rule disabled. Scope id
    // 51 is no resource node but a subnet, read as networks = 1.
    AddRule(s.m_vecRules, 5, 0, 100, 0x2, 0x0, 4, 51);
    zul::types::vector_t<std::uint32_t> indices;
    const auto rules = Read(nullptr, &indices);
    ASSERT_EQ(rules.size(), 2u);
    ASSERT_EQ(indices.size(), 2u);
    EXPECT_EQ(indices[0], 0u);
    // Positions count the skipped items too: the second rule returned is the fifth item, so its
    // index is 4 and not 1. A writer can therefore find the item a rule came from.
    EXPECT_EQ(indices[1], 4u);
    EXPECT_EQ(std::u16string(rules[0].name.c_str()), u"http");
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_TRUE(rules[0].userChanged);
    EXPECT_EQ(rules[0].action, 1u);
    EXPECT_TRUE(rules[0].log);
    EXPECT_TRUE(rules[0].scope.empty());
    EXPECT_FALSE(rules[1].enabled);
    EXPECT_EQ(rules[1].action, 2u);
    EXPECT_FALSE(rules[1].log);
    ASSERT_EQ(rules[1].scope.GetSerId(), Hips::Subnet::eIID);
    EXPECT_EQ(rules[1].scope.as<Hips::Subnet>().networks, 1u);

    CHipsApplication* app = AddApp(s.m_applicationRoot, 0x55);
    // Item 2 carries application id 0x55 and an existing service, so it is the one rule seen for
    // this application.
    EXPECT_EQ(Read(app).size(), 1u);
}

// A scope id that leads to a cIpRange node becomes an address list, but a range record with both
// lists empty counts as no scope at all.
TEST_F(Hips2PacketRulesTest, ScopeFromAnIpRange) {
    Give(*AddRes(*services, 100, "http"), Tcp());
    CHipsResource* range = AddRes(*ranges, 0x40000001u, "range");
    cIpRange ipRange;
    ASSERT_EQ(range->m_data.assign(*ipRange.object()), 0u);
    AddRule(s.m_vecRules, 1, 0, 100, 0, 1, 4, 0x40000001u);
    EXPECT_TRUE(Read()[0].scope.empty());  // both lists empty

    cNetAddress address;
    ASSERT_TRUE(IpAddressWithMaskFromString(address.m_addressWithMask, "10.0.0.0/8"));
    ASSERT_EQ(ipRange.m_remote.push_back(address), 0u);
    ASSERT_EQ(range->m_data.assign(*ipRange.object()), 0u);
    const auto rules = Read();
    ASSERT_EQ(rules[0].scope.GetSerId(), Hips::AddressesFromTheList::eIID);
    EXPECT_EQ(rules[0].scope.as<Hips::AddressesFromTheList>().remoteAddresses.size(), 1u);
    EXPECT_TRUE(rules[0].scope.as<Hips::AddressesFromTheList>().localAddresses.empty());

    // A scope id that names a service is not an address list.
    s.m_vecRules[0].m_nResID2 = 100;
    // Unlike a missing service, which drops the rule from the list, a scope of the wrong record
    // kind makes the whole read fail.
    EXPECT_THROW(Read(), zul::CheckFailedException);
}

// Each failure is repaired before the next is set up, since the first one met ends the read and
// would hide those behind it.
TEST_F(Hips2PacketRulesTest, Failures) {
    Give(*AddRes(*services, 100, "http"), Tcp());
    // Access low bits 01 match no action. The values 0, 2 and 3 are the ones used by the rules
    // that do read.
    AddRule(s.m_vecRules, 1, 0, 100, 0x1);
    try {
        Read();
        FAIL() << "access 01 accepted";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), zul::eInvalidArgument);
        EXPECT_EQ(e.GetLine(), 806);
    }
    s.m_vecRules[0].m_AccessFlag = 0;
    // A node holding a record of another kind throws, whereas a node without any record is just
    // skipped.
    GiveFile(*AddRes(*services, 102, "file"), "c:\\x");
    s.m_vecRules[0].m_nResID = 102;
    EXPECT_THROW(Read(), zul::CheckFailedException);

    // This also destroys the nodes behind services and ranges, so from here on the test goes
    // through s alone.
    s.m_resourceRoot.m_vChilds.clear();
    try {
        Read();
        FAIL() << "missing service root accepted";
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 961);
    }
    // With no items left the result is an empty list, even though the service root is still
    // missing.
    s.m_vecRules.clear();
    EXPECT_TRUE(Read().empty());
}

}  // namespace
}  // namespace hips_test

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

using Hips2PacketServiceTest = Hips2PacketRulesTest;

// BuildWebService must undo ConvertToPexNetworkPacketRule. The four services cover ICMPv6 with
// type, code and ttl, TCP with ports and an adapter, a protocol with no further settings, and no
// protocol at all.
TEST_F(Hips2PacketServiceTest, ServicesSurviveTheRoundTrip) {
    cWebService icmp;
    icmp.m_direction = 5;
    icmp.m_nProto = 58;
    icmp.m_options = 0x1 | 0x2 | 0x4 | 0x8;
    icmp.m_icmpType = 153;
    icmp.m_icmpCode = 1;
    icmp.m_ttl = 3;
    cWebService tcp = Tcp();
    cNetworkAdapter adapter;
    Set(adapter.m_name, "wlan");
    adapter.m_interfaceType = 101;
    cMacAddress mac;
    mac.m_type = 1;
    mac.m_first = 0x0A0B0C0D0E0Full;
    ASSERT_EQ(adapter.m_macAddresses.push_back(mac), 0u);
    ASSERT_EQ(tcp.m_adapters.push_back(adapter), 0u);
    cWebService gre;
    gre.m_direction = 2;
    gre.m_nProto = 47;
    gre.m_options = 0x1;
    cWebService any;
    any.m_direction = 1;
    for (const cWebService* service : {&icmp, &tcp, &gre, &any}) {
        const auto rule = ConvertToPexNetworkPacketRule(locator.get(), *service, {});
        // A fresh record on each pass, so that nothing from the previous service can make a
        // comparison succeed.
        cWebService back;
        BuildWebService(rule, back);
        EXPECT_EQ(back.m_nProto, service->m_nProto);
        EXPECT_EQ(back.m_direction, service->m_direction);
        // The option bits are not stored in the rule. They have to be rebuilt from the slots that
        // are filled: protocol 0x1, code 0x2, type 0x4 and ttl 0x8.
        EXPECT_EQ(back.m_options, service->m_options);
        EXPECT_EQ(back.m_icmpType, service->m_icmpType);
        EXPECT_EQ(back.m_icmpCode, service->m_icmpCode);
        EXPECT_EQ(back.m_ttl, service->m_ttl);
        EXPECT_EQ(back.m_remotePorts.size(), service->m_remotePorts.size());
        ASSERT_EQ(back.m_adapters.size(), service->m_adapters.size());
        // Of the four services just tcp has an adapter, which is why its one MAC address can be
        // compared with the local mac.
        for (std::uint32_t i = 0; i < back.m_adapters.size(); ++i) {
            EXPECT_EQ(Text(back.m_adapters[i].m_name), Text(service->m_adapters[i].m_name));
            EXPECT_EQ(back.m_adapters[i].m_interfaceType, service->m_adapters[i].m_interfaceType);
            ASSERT_EQ(back.m_adapters[i].m_macAddresses.size(), 1u);
            EXPECT_EQ(back.m_adapters[i].m_macAddresses[0].m_first, mac.m_first);
            EXPECT_EQ(back.m_adapters[i].m_macAddresses[0].m_type, 1u);
        }
        // Converting the rebuilt record once more also covers what the single checks leave out,
        // such as the port numbers themselves.
        EXPECT_TRUE(NetworkPacketRuleEquals(rule, ConvertToPexNetworkPacketRule(locator.get(), back, {})));
    }
}

// Writing needs a table row for each mapped value. The rule is converted anew before each attempt,
// so exactly one thing is wrong with it at a time.
TEST_F(Hips2PacketServiceTest, WritingRefusesValuesWithoutARow) {
    cWebService icmp;
    icmp.m_direction = 1;
    icmp.m_nProto = 58;
    icmp.m_options = 0x1 | 0x4;
    icmp.m_icmpType = 1;
    auto rule = ConvertToPexNetworkPacketRule(locator.get(), icmp, {});
    rule.protocol.as<Hips::ICMPv6>().type.as<Hips::ICMPv6TypeSettings>().value = 29;  // past the last row
    cWebService out;
    EXPECT_THROW(BuildWebService(rule, out), zul::CheckFailedException);

    rule = ConvertToPexNetworkPacketRule(locator.get(), icmp, {});
    // Rule directions and product directions are numbered differently: 5 is accepted as
    // m_direction in the round trip above, but as packetDirection it has no row.
    rule.packetDirection = 5;
    EXPECT_THROW(BuildWebService(rule, out), zul::CheckFailedException);

    // A protocol slot holding another kind of record.
    rule = ConvertToPexNetworkPacketRule(locator.get(), icmp, {});
    // Puts the ICMPv6 type record where a protocol record belongs. The slot can hold any described
    // type, so the writer has to check the kind itself.
    rule.protocol = rule.protocol.as<Hips::ICMPv6>().type;
    try {
        BuildWebService(rule, out);
        FAIL() << "foreign protocol accepted";
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 695);
    }
}

// Each comparison differs from base in one respect: log, the end of a port range, the presence of
// a ttl, or the protocol kind with the same ports.
TEST_F(Hips2PacketServiceTest, EqualityLooksAtEveryField) {
    const auto base = ConvertToPexNetworkPacketRule(locator.get(), Tcp(), {});
    EXPECT_TRUE(NetworkPacketRuleEquals(base, base));
    auto other = base;
    other.log = true;
    EXPECT_FALSE(NetworkPacketRuleEquals(base, other));
    other = base;
    // This holds only if copying a rule also copies the record in its protocol slot. With a shared
    // record base would change to 82 as well and the two would compare equal.
    other.protocol.as<Hips::TCP>().remotePorts[0].end = 82;
    EXPECT_FALSE(NetworkPacketRuleEquals(base, other));
    cWebService withTtl = Tcp();
    withTtl.m_options |= 0x8;
    EXPECT_FALSE(NetworkPacketRuleEquals(base, ConvertToPexNetworkPacketRule(locator.get(), withTtl, {})));
    cWebService udp = Tcp();
    udp.m_nProto = 17;
    EXPECT_FALSE(NetworkPacketRuleEquals(base, ConvertToPexNetworkPacketRule(locator.get(), udp, {})));
}

}  // namespace
}  // namespace hips_test

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

using Hips2PacketApplyTest = Hips2PacketRulesTest;

// Builds a scope with one remote address and an empty local list. The text goes through a
// cNetAddress and the list converter, so the element has the same form as one that was read. The
// scope works with the allocator passed in, which must outlive it.
zul::anydescrptr_t AddressScope(zul::IServiceLocator* locator, zul::IAllocator* allocator, const char* remote) {
    zul::anydescrptr_t any(&SchemaTraits<Hips::AddressesFromTheList>::descriptor, allocator);
    cVector<cNetAddress> addresses;
    cNetAddress address;
    EXPECT_TRUE(IpAddressWithMaskFromString(address.m_addressWithMask, remote));
    EXPECT_EQ(addresses.push_back(address), 0u);
    any.as<Hips::AddressesFromTheList>().remoteAddresses = ConvertToPexAddresses(addresses, locator);
    return any;
}

// Follows one item through the life of its range node: created for the first address list,
// rewritten for the second, left in place by a subnet, and removed when the scope becomes empty.
TEST_F(Hips2PacketApplyTest, ScopeCreatesReusesAndReleasesIpRanges) {
    Give(*AddRes(*services, 100, "http"), Tcp());
    AddRule(s.m_vecRules, 1, 0, 100, 0);
    // A reference into the vector, good as long as no rule is added or removed. ApplyRuleScope
    // changes the item alone.
    CHipsRuleItem& item = s.m_vecRules[0];

    ApplyRuleScope(s.m_resourceRoot, *services, *ranges, item, AddressScope(locator.get(), allocator.get(), "10.0.0.0/8"));
    const std::uint32_t created = item.m_nResID2;
    // Nodes made by the writer carry bit 0x40000000 in their id, which sets them apart from
    // product ids such as 100.
    EXPECT_NE(created & 0x40000000u, 0u);
    ASSERT_EQ(ranges->m_vChilds.size(), 1u);
    EXPECT_EQ(ranges->m_vChilds[0].m_nID, created);
    ASSERT_EQ(Read()[0].scope.GetSerId(), Hips::AddressesFromTheList::eIID);

    // The same id takes the new lists.
    ApplyRuleScope(s.m_resourceRoot, *services, *ranges, item, AddressScope(locator.get(), allocator.get(), "192.168.0.0/16"));
    EXPECT_EQ(item.m_nResID2, created);
    EXPECT_EQ(ranges->m_vChilds.size(), 1u);
    const auto read = Read();
    const auto& remote = read[0].scope.as<Hips::AddressesFromTheList>().remoteAddresses;
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(ts_zul::OctetsToIpV4(remote[0].as<IpAddressWithMask>().octets), 0xC0A80000u);

    // A subnet keeps the former range in place; no scope releases a created one.
    zul::anydescrptr_t subnet(&SchemaTraits<Hips::Subnet>::descriptor, allocator.get());
    subnet.as<Hips::Subnet>().networks = 2;
    ApplyRuleScope(s.m_resourceRoot, *services, *ranges, item, subnet);
    // Subnets are written as fixed ids: networks 2 gives 52, just as 51 was read as networks 1
    // earlier.
    EXPECT_EQ(item.m_nResID2, 52u);
    EXPECT_EQ(ranges->m_vChilds.size(), 1u);
    // The subnet took the place of the range id, so it is put back by hand. Otherwise the empty
    // scope would have no created range to release.
    item.m_nResID2 = created;
    ApplyRuleScope(s.m_resourceRoot, *services, *ranges, item, {});
    EXPECT_EQ(item.m_nResID2, 0u);
    EXPECT_TRUE(ranges->m_vChilds.empty());

    // An id that names no IP range, or a scope of another kind.
    item.m_nResID2 = 100;
    EXPECT_THROW(ApplyRuleScope(s.m_resourceRoot, *services, *ranges, item, AddressScope(locator.get(), allocator.get(), "1.0.0.0/8")),
                 zul::CheckFailedException);
    // A TCP record is neither an address list nor a subnet, so it is refused as a scope.
    EXPECT_THROW(ApplyRuleScope(s.m_resourceRoot, *services, *ranges, item,
                                ConvertToPexNetworkPacketRule(locator.get(), Tcp(), {}).protocol),
                 zul::CheckFailedException);
}

// The item and the node both start with bits the rule knows nothing about, and these must come
// through the write unchanged.
TEST_F(Hips2PacketApplyTest, FlagsKeepTheOtherBits) {
    CHipsResource* node = AddRes(*services, 100, "old", 0x20 | 0x4);
    Give(*node, Tcp());
    AddRule(s.m_vecRules, 1, 0, 100, 0x10 | 0x3 | 0x4, 0x1 | 0x8);
    Hips::NetworkPacketRule rule;
    rule.name = u"new";
    rule.enabled = false;
    rule.userChanged = true;
    rule.action = 2;
    rule.log = false;
    ApplyRuleFlags(s.m_vecRules[0], *node, rule);
    // From 0x1 | 0x8 the enabled bit 0x1 goes, userChanged 0x2 comes in, and 0x8 stays.
    EXPECT_EQ(s.m_vecRules[0].m_nFlags, 0x2u | 0x8u);
    // From 0x17 the low two bits become 2 for the action and the log bit 0x4 is cleared, while
    // 0x10 stays.
    EXPECT_EQ(s.m_vecRules[0].m_AccessFlag, 0x10u | 0x2u);
    // On the service node 0x20 is cleared and 0x4 is kept. The rule's name is stored on this node
    // as well, not on the item.
    EXPECT_EQ(node->m_nFlags, 0x4u);
    EXPECT_EQ(Text(node->m_strName), "new");
    const auto back = Read();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].action, 2u);
    EXPECT_TRUE(back[0].userChanged);

    rule.action = 3;
    try {
        ApplyRuleFlags(s.m_vecRules[0], *node, rule);
        FAIL() << "action 3 accepted";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetLine(), 826);
        const std::u16string message(e.GetMessage().c_str());
        EXPECT_NE(message.find(u"Unsupported parameter `NetworkPacketRule::action' value (3)"), std::u16string::npos);
    }
    // Back to a value other than 3, so that the refused action cannot be what throws next. The
    // cause is the node, which holds a file record and no service.
    rule.action = 0;
    CHipsResource* file = AddRes(*services, 101, "file");
    GiveFile(*file, "c:\\x");
    EXPECT_THROW(ApplyRuleFlags(s.m_vecRules[0], *file, rule), zul::CheckFailedException);
}

}  // namespace
}  // namespace hips_test

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

using Hips2PacketWriteTest = Hips2PacketRulesTest;

// A new rule whose service equals an existing one points its item at that node, and no second
// service is added.
TEST_F(Hips2PacketWriteTest, NewRuleReusesAnUnnamedEqualService) {
    Give(*AddRes(*services, 100, "product http"), Tcp());
    PacketRuleContext context{s, locator.get(), *services, *ranges, nullptr};
    Hips::NetworkPacketRule rule = ConvertToPexNetworkPacketRule(locator.get(), Tcp(), {});
    rule.name = u"mine";
    rule.enabled = true;
    rule.action = 1;
    // No index means a new item is appended and its position returned. With an index, as in the
    // next test, that item is rewritten.
    const std::uint32_t index = ApplyNetworkPacketRule(context, rule, std::nullopt);
    ASSERT_EQ(s.m_vecRules.size(), 1u);
    const CHipsRuleItem& item = s.m_vecRules[index];
    // Ids of new rule items carry bit 0x20000000, a different mark from the one on created
    // resource nodes.
    EXPECT_NE(item.m_nID & 0x20000000u, 0u);
    EXPECT_EQ(item.m_nResID, 100u);
    EXPECT_EQ(item.m_nType, 4u);
    EXPECT_EQ(services->m_vChilds.size(), 1u);
    const auto back = Read();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(NetworkPacketRuleEquals(back[0], rule));
}

// A service node that came with the product may serve other rules, so a changed protocol moves the
// item to a node of its own.
TEST_F(Hips2PacketWriteTest, ChangedProtocolLeavesTheProductServiceAlone) {
    Give(*AddRes(*services, 100, "http"), Tcp());
    AddRule(s.m_vecRules, 1, 0, 100, 0x3, 0x1, 4);
    PacketRuleContext context{s, locator.get(), *services, *ranges, nullptr};
    auto rules = Read();
    ASSERT_EQ(rules.size(), 1u);
    zul::anydescrptr_t udp(&SchemaTraits<Hips::UDP>::descriptor, allocator.get());
    rules[0].protocol = udp;
    EXPECT_EQ(ApplyNetworkPacketRule(context, rules[0], 0u), 0u);
    EXPECT_EQ(s.m_vecRules[0].m_nID, 1u);  // the item keeps its id
    const std::uint32_t created = s.m_vecRules[0].m_nResID;
    EXPECT_NE(created & 0x40000000u, 0u);
    ASSERT_EQ(services->m_vChilds.size(), 2u);
    // RecordCast gives null when the record is of another kind, hence the check before the
    // protocol is read. Protocol 6 shows that the original service was not overwritten.
    const cWebService* product = tessel::RecordCast<cWebService>(services->m_vChilds[0].m_data.get());
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->m_nProto, 6u);
    const auto back = Read();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].protocol.GetSerId(), Hips::UDP::eIID);

    // The created service is then rewritten in place.
    rules[0].protocol = ConvertToPexNetworkPacketRule(locator.get(), Tcp(), {}).protocol;
    rules[0].name = u"again";
    ApplyNetworkPacketRule(context, rules[0], 0u);
    EXPECT_EQ(s.m_vecRules[0].m_nResID, created);
    EXPECT_EQ(services->m_vChilds.size(), 2u);
    EXPECT_EQ(std::u16string(Read()[0].name.c_str()), u"again");
}

}  // namespace
}  // namespace hips_test

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

using Hips2PacketListTest = Hips2PacketRulesTest;

// Items 1 and 3 belong to no application and surround item 2 of application 0x55. Writing that
// application's list must not move or alter its neighbours.
TEST_F(Hips2PacketListTest, ListKeepsOtherItemsInPlaceAndDropsReleasedOnes) {
    Give(*AddRes(*services, 100, "http"), Tcp());
    CHipsApplication* app = AddApp(s.m_applicationRoot, 0x55);
    AddRule(s.m_vecRules, 1, 0, 100, 0x3, 1, 4);
    AddRule(s.m_vecRules, 2, 0x55, 100, 0x0, 1, 7);
    AddRule(s.m_vecRules, 3, 0, 100, 0x2, 1, 4);

    // Read, apply, read gives the same rows and leaves the items as they were.
    const auto before = Read(app);
    ASSERT_EQ(before.size(), 1u);
    ApplyNetworkPacketRules(locator.get(), s, before, app);
    ASSERT_EQ(s.m_vecRules.size(), 3u);
    EXPECT_EQ(s.m_vecRules[1].m_nID, 2u);
    const auto after = Read(app);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(NetworkPacketRuleEquals(before[0], after[0]));

    // The application's rule with an address scope, then no rules at all.
    auto scoped = before;
    // The address scope makes the writer create a range node, which the empty list further down
    // then has to release.
    scoped[0].scope = AddressScope(locator.get(), allocator.get(), "10.0.0.0/8");
    ApplyNetworkPacketRules(locator.get(), s, scoped, app);
    ASSERT_EQ(ranges->m_vChilds.size(), 1u);
    EXPECT_EQ(s.m_vecRules[1].m_nAppID, 0x55u);
    // An empty list removes the application's item together with its range. Items 1 and 3 close up
    // in their old order and still read as two rules.
    ApplyNetworkPacketRules(locator.get(), s, {}, app);
    ASSERT_EQ(s.m_vecRules.size(), 2u);
    EXPECT_EQ(s.m_vecRules[0].m_nID, 1u);
    EXPECT_EQ(s.m_vecRules[1].m_nID, 3u);
    EXPECT_TRUE(ranges->m_vChilds.empty());
    EXPECT_TRUE(Read(app).empty());
    EXPECT_EQ(Read().size(), 2u);
}

}  // namespace
}  // namespace hips_test
