// Address texts, network address kinds and the address and port lists in both directions.
#include "converters/hips/hips_addresses.h"

#include <optional>

#include "hips_test_fixture.h"
#include "host/counting_allocator.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

// These tests turn address texts into product records and back, tell the kinds of network address
// apart, and convert address and port lists in both directions. The parsers answer false for a bad
// text, while the list converters throw, and in both cases the tests check that the target keeps
// its old content. The locator with its registered allocator is needed for converting addresses to
// the compatible side. The root inherited from the base fixture can make a chosen allocation fail,
// which the last tests use to check the lists after an error.
class HipsAddressesTest : public HipsTest {
protected:
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    HipsAddressesTest() { locator->Register<zul::IAllocator>(allocator.get()); }

    static std::string Zone(const cIpAddress& a) { return Text(a.m_ipV6.m_zone); }
    static cIpAddress V6(const char* text) {
        cIpAddress a;
        EXPECT_TRUE(IpAddressFromString(a, text)) << text;
        return a;
    }
};

TEST_F(HipsAddressesTest, MaskedTexts) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> v4;  // none: fails
        std::uint8_t prefix;
    };
    const Case cases[] = {
        {"10.0.0.1", 0x0A000001u, 32},     {"10/8", 0x0A000000u, 8},         {"10.1/16", 0x0A010000u, 16},
        {"0x0A000000/8", 0x0A000000u, 8},  {"10.0.0.1/33", std::nullopt, 0}, {"10.0.0.1/", std::nullopt, 0},
        {"10.0.0.1/2x", std::nullopt, 0},  {"256/8", std::nullopt, 0},       {"0x0A/8", 0x0000000Au, 8},
        {"012.1.1.1/24", 0x0A010101u, 24}, {"10.0x1/16", std::nullopt, 0},   {"10.1.2.3.4/8", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        cIpAddressWithMask a;
        // A marker that none of the cases expects as a prefix. Where parsing fails it must still
        // be there, which shows that the record was not touched.
        a.m_prefixLength = 77;
        const bool ok = IpAddressWithMaskFromString(a, c.text);
        EXPECT_EQ(ok, c.v4.has_value()) << c.text;
        if (!c.v4 || !ok) {
            EXPECT_EQ(a.m_prefixLength, 77u) << c.text;
            continue;
        }
        EXPECT_EQ(a.m_address.m_version, 4u) << c.text;
        EXPECT_EQ(a.m_address.m_ipV4, *c.v4) << c.text;
        EXPECT_EQ(a.m_prefixLength, c.prefix) << c.text;
    }
    cIpAddressWithMask v6;
    // The zone stands between the address and the slash, and must end up in neither of them. The
    // address is kept as two 64-bit halves, the upper starting with fe80 and the lower holding 1.
    ASSERT_TRUE(IpAddressWithMaskFromString(v6, "fe80::1%eth0/64"));
    EXPECT_EQ(v6.m_address.m_version, 6u);
    EXPECT_EQ(v6.m_prefixLength, 64u);
    EXPECT_EQ(Zone(v6.m_address), "eth0");
    EXPECT_EQ(v6.m_address.m_ipV6.m_high, 0xfe80000000000000ull);
    EXPECT_EQ(v6.m_address.m_ipV6.m_low, 1u);
    // The prefix limit follows the version: 129 is too long for IPv6, as 33 is for IPv4 above.
    EXPECT_FALSE(IpAddressWithMaskFromString(v6, "fe80::1/129"));
}

// With the second argument false a text needs four parts or is one number for the whole address,
// as in 167772161 = 0x0A000001. Octal and hex work there too: 017700000001 is 0x7F000001.
TEST_F(HipsAddressesTest, PlainIpV4Texts) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"1.2.3", std::nullopt},
        {"1.2.3.4", 0x01020304u},
        {"167772161", 0x0A000001u},
        {"4294967295", 0xFFFFFFFFu},
        // Beyond 32 bits a number would wrap into another address: refused.
        {"4294967296", std::nullopt},
        {"4294967297", std::nullopt},
        {"0x100000000", std::nullopt},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"017700000001", 0x7F000001u},
        {"1..2.3", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"0x", std::nullopt},
        {"08", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::uint32_t v = 0x55;
        EXPECT_EQ(ParseIPv4(c.text, false, v), c.value.has_value()) << c.text;
        // On failure the expected value falls back to the marker 0x55, so the output must not have
        // been written.
        EXPECT_EQ(v, c.value.value_or(0x55)) << c.text;
    }
    std::uint32_t shortForm = 0;
    // With short forms on, a lone decimal is the first byte, so 10 gives 0x0A000000. That is why
    // 300 is refused although it would fit into 32 bits.
    EXPECT_TRUE(ParseIPv4("10", true, shortForm));
    EXPECT_EQ(shortForm, 0x0A000000u);
    EXPECT_FALSE(ParseIPv4("300", true, shortForm));
    EXPECT_FALSE(ParseIPv4("10.1.077", true, shortForm)) << "an octal last part needs all four parts";
}

TEST_F(HipsAddressesTest, IpV6Texts) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Eight groups are needed unless :: fills the gap, and it may stand for a single group. A
    // dotted tail counts as two groups, so six before it are right and five are too few. A zone
    // has 1 to 15 characters: the text with 16 is refused.
    for (const Case& c :
         {Case{"::", true}, Case{"::1", true}, Case{"1::", true}, Case{"1:2:3:4:5:6:7:8", true},
          Case{"1:2:3:4:5:6:7", false}, Case{"1:2:3:4:5:6:7:8:9", false}, Case{":1::2", false}, Case{"1::2::3", false},
          Case{"12345::", false}, Case{"::ffff:10.0.0.1", true}, Case{"1:2:3:4:5:6:1.2.3.4", true},
          Case{"1:2:3:4:5:1.2.3.4", false}, Case{"::1.2.3.256", false}, Case{"fe80::1%", false},
          Case{"fe80::1%0123456789abcdef", false}, Case{"fe80::1%0123456789abcde", true}, Case{"1:2:3:4:5:6:7::", true},
          Case{"::1:", false}, Case{"g::", false}}) {
        ts_zul::IpV6Halves v;
        std::string zone;
        EXPECT_EQ(ParseIPv6(c.text, v, zone), c.ok) << c.text;
    }
}

TEST_F(HipsAddressesTest, IpV6FormatsAndRoundTrips) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c :
         {Case{"::", "::"}, Case{"0:0:0:0:0:ffff:a00:1", "::ffff:10.0.0.1"},
          Case{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"}, Case{"::1", "::1"}, Case{"::0.1.0.0", "::0.1.0.0"},
          Case{"::0.0.255.255", "::ffff"}, Case{"fe80::5efe:10.1.2.3", "fe80::5efe:10.1.2.3"},
          Case{"1:0:2:0:3:0:4:0", "1:0:2:0:3:0:4:0"}, Case{"FE80:0:0:0:0:0:0:1%eth1", "fe80::1%eth1"},
          Case{"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"}}) {
        const cIpAddress a = V6(c.in);
        EXPECT_EQ(a.m_version, 6u) << c.in;
        const std::string text = FormatIpAddress(a);
        EXPECT_EQ(text, c.out) << c.in;
        cIpAddress back;
        ASSERT_TRUE(IpAddressFromString(back, text)) << text;
        // Input and output texts may differ, so the round trip is judged by both halves and the
        // zone.
        EXPECT_EQ(back.m_ipV6.m_low, a.m_ipV6.m_low) << c.in;
        EXPECT_EQ(back.m_ipV6.m_high, a.m_ipV6.m_high) << c.in;
        EXPECT_EQ(Zone(back), Zone(a)) << c.in;
    }
}

TEST_F(HipsAddressesTest, TextIntoABufferReportsTheWholeLength) {
    cIpAddress a;
    EXPECT_EQ(FormatIpAddress(a), "");
    a.m_version = 4;
    a.m_ipV4 = 0xC0A80101u;
    // Filled with x so that a missing terminator would show. Five bytes leave room for four
    // characters and the zero.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(IpAddressToString(a, small, sizeof small), 12u);
    EXPECT_STREQ(small, "192.");
}

TEST_F(HipsAddressesTest, ParseIpAddressTakesNoShortFormsAndKeepsTheRecordOnFailure) {
    cIpAddress a;
    cStringObj text;
    // Short forms are accepted with a prefix, but not by this function, and the version stays 0
    // because the record is left alone.
    Set(text, "10.1");
    EXPECT_FALSE(ParseIpAddress(text, a));
    EXPECT_EQ(a.m_version, 0u);
    Set(text, "host.example");
    EXPECT_FALSE(ParseIpAddress(text, a));
    Set(text, "10.1.2.3");
    ASSERT_TRUE(ParseIpAddress(text, a));
    EXPECT_EQ(a.m_version, 4u);
    // The record still holds the IPv4 address from before, so this also checks that the version
    // changes over to 6.
    Set(text, "fe80::2%7");
    ASSERT_TRUE(ParseIpAddress(text, a));
    EXPECT_EQ(a.m_version, 6u);
    EXPECT_EQ(Zone(a), "7");
}

// A host name makes the address symbolic, two addresses make a range, and a prefix length makes a
// subnet. With none of these it is a single address. The two addresses here are empty, so their
// number decides and not their values.
TEST_F(HipsAddressesTest, NetAddressKinds) {
    cNetAddress symbolic;
    Set(symbolic.m_hostName, "h");
    EXPECT_EQ(GetType(symbolic), NetAddressKind::tSymbolic);
    cNetAddress range;
    ASSERT_EQ(range.m_AddressIP.emplace_back(), 0u);
    ASSERT_EQ(range.m_AddressIP.emplace_back(), 0u);
    EXPECT_EQ(GetType(range), NetAddressKind::tRange);
    cNetAddress subnet;
    subnet.m_addressWithMask.m_prefixLength = 8;
    EXPECT_EQ(GetType(subnet), NetAddressKind::tSubnet);
    EXPECT_EQ(GetType(cNetAddress{}), NetAddressKind::tSingleIp);
}

// The symbolic entry has two resolved addresses, as many as a range has, and must still come back
// as symbolic: the name takes precedence.
TEST_F(HipsAddressesTest, ListsRoundTrip) {
    cVector<cNetAddress> product;
    {
        cNetAddress symbolic;
        Set(symbolic.m_hostName, "server");
        cIpAddress ip;
        ip.m_version = 4;
        ip.m_ipV4 = 0x0A000001;
        ASSERT_EQ(symbolic.m_AddressIP.push_back(ip), 0u);
        ip.m_ipV4 = 0x0A000002;
        ASSERT_EQ(symbolic.m_AddressIP.push_back(ip), 0u);
        ASSERT_EQ(product.push_back(symbolic), 0u);
        cNetAddress range;
        ip.m_ipV4 = 0x0A000010;
        ASSERT_EQ(range.m_AddressIP.push_back(ip), 0u);
        ip.m_ipV4 = 0x0A000020;
        ASSERT_EQ(range.m_AddressIP.push_back(ip), 0u);
        ASSERT_EQ(product.push_back(range), 0u);
        cNetAddress subnet;
        ASSERT_TRUE(IpAddressWithMaskFromString(subnet.m_addressWithMask, "192.168.0.0/16"));
        ASSERT_EQ(product.push_back(subnet), 0u);
    }
    const auto pex = ConvertToPexAddresses(product, locator.get());
    ASSERT_EQ(pex.size(), 3u);
    const auto& host = pex[0].as<Hips::HostnameAddress>();
    EXPECT_EQ(std::u16string(host.hostName.c_str()), u"server");
    EXPECT_EQ(host.hostNameIPs.size(), 2u);
    // The compatible side has no range type of its own here. A range travels as a HostnameAddress
    // with an empty name and two addresses, and is recognised by that on the way back.
    EXPECT_TRUE(pex[1].as<Hips::HostnameAddress>().hostName.empty());
    EXPECT_EQ(pex[1].as<Hips::HostnameAddress>().hostNameIPs.size(), 2u);
    EXPECT_EQ(pex[2].as<IpAddressWithMask>().mask, 16u);

    cVector<cNetAddress> back;
    ConvertFromPexAddresses(pex, back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(GetType(back[0]), NetAddressKind::tSymbolic);
    EXPECT_EQ(Text(back[0].m_hostName), "server");
    EXPECT_EQ(back[0].m_AddressIP[1].m_ipV4, 0x0A000002u);
    EXPECT_EQ(GetType(back[1]), NetAddressKind::tRange);
    EXPECT_EQ(back[1].m_AddressIP[0].m_ipV4, 0x0A000010u);
    EXPECT_EQ(GetType(back[2]), NetAddressKind::tSubnet);
    EXPECT_EQ(back[2].m_addressWithMask.m_address.m_ipV4, 0xC0A80000u);
}

// A host name is first tried as an address text. Spaces around a range are ignored, while a hyphen
// between two plain words, or a third address, leaves it a name. A bare address such as fe80::1
// becomes a subnet entry.
TEST_F(HipsAddressesTest, HostNameTexts) {
    struct Case {
        const char* name;
        NetAddressKind kind;
    };
    for (const Case& c :
         {Case{"10.0.0.0/8", NetAddressKind::tSubnet}, Case{"a-b", NetAddressKind::tSymbolic},
          Case{" 10.0.0.1 - 10.0.0.9 ", NetAddressKind::tRange},
          Case{"10.0.0.1-10.0.0.9-10.0.1.1", NetAddressKind::tSymbolic}, Case{"fe80::1", NetAddressKind::tSubnet}}) {
        zul::types::vector_t<zul::anydescrptr_t> pex;
        zul::anydescrptr_t element(&SchemaTraits<Hips::HostnameAddress>::descriptor, allocator.get());
        // Widens character by character, which is enough because the names in the table are plain
        // ASCII.
        const std::u16string name(c.name, c.name + std::char_traits<char>::length(c.name));
        element.as<Hips::HostnameAddress>().hostName = zul::string16_t(name.data(), name.data() + name.size());
        pex.push_back(std::move(element));
        cVector<cNetAddress> out;
        ConvertFromPexAddresses(pex, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(GetType(out[0]), c.kind) << c.name;
    }
}

// A range text keeps its two addresses even when the row also lists resolved addresses.
TEST_F(HipsAddressesTest, ARangeTextKeepsItsRangeOverResolvedAddresses) {
    zul::types::vector_t<zul::anydescrptr_t> pex;
    zul::anydescrptr_t element(&SchemaTraits<Hips::HostnameAddress>::descriptor, allocator.get());
    auto& host = element.as<Hips::HostnameAddress>();
    host.hostName = u"10.0.0.1-10.0.0.9";
    IpAddress resolved{};
    for (const std::uint8_t octet : {10, 7, 7, 7}) resolved.octets.push_back(octet);
    host.hostNameIPs.push_back(std::move(resolved));
    pex.push_back(std::move(element));
    cVector<cNetAddress> out;
    ConvertFromPexAddresses(pex, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(GetType(out[0]), NetAddressKind::tRange);
    ASSERT_EQ(out[0].m_AddressIP.size(), 2u);
    EXPECT_EQ(out[0].m_AddressIP[0].m_ipV4, 0x0A000001u);
    EXPECT_EQ(out[0].m_AddressIP[1].m_ipV4, 0x0A000009u);
}

// The first element converts and the second does not. An empty list afterwards shows that the good
// element was not left behind either.
TEST_F(HipsAddressesTest, ElementOfAnotherTypeFailsAndKeepsTheList) {
    zul::types::vector_t<zul::anydescrptr_t> pex;
    pex.push_back(zul::anydescrptr_t(&SchemaTraits<IpAddressWithMask>::descriptor, allocator.get()));
    pex.push_back(zul::anydescrptr_t(&SchemaTraits<Hips::PortRange>::descriptor, allocator.get()));
    cVector<cNetAddress> out;
    EXPECT_THROW(ConvertFromPexAddresses(pex, out), zul::CheckFailedException);
    EXPECT_EQ(out.size(), 0u);
}

// Runs the same conversion again and again, failing the first allocation, then the second and so
// on, until a run needs fewer than k and succeeds.
TEST_F(HipsAddressesTest, EveryFailedAllocationLeavesTheListAsItWas) {
    zul::types::vector_t<zul::anydescrptr_t> pex;
    for (const char16_t* name : {u"server", u"10.0.0.0/8", u"10.0.0.1-10.0.0.9"}) {
        zul::anydescrptr_t element(&SchemaTraits<Hips::HostnameAddress>::descriptor, allocator.get());
        element.as<Hips::HostnameAddress>().hostName =
            zul::string16_t(name, name + std::char_traits<char16_t>::length(name));
        pex.push_back(std::move(element));
    }
    bool succeeded = false;
    for (std::uint64_t k = 1; k < 200 && !succeeded; ++k) {
        cVector<cNetAddress> out;
        // One entry is there beforehand, so a failure must leave exactly 1 and a success gives 1 +
        // 3 = 4, with the new entries appended after it.
        ASSERT_EQ(out.emplace_back(), 0u);
        // Armed after the setup, so that k counts the allocations of the conversion. Setting it to
        // 0 at the end of the pass turns it off before the next list is prepared.
        root.FailAllocationNumber(k);
        try {
            ConvertFromPexAddresses(pex, out);
            succeeded = true;
            ASSERT_EQ(out.size(), 4u) << k;
            EXPECT_EQ(GetType(out[1]), NetAddressKind::tSymbolic) << k;
            EXPECT_EQ(Text(out[1].m_hostName), "server") << k;
            EXPECT_EQ(GetType(out[2]), NetAddressKind::tSubnet) << k;
            EXPECT_EQ(GetType(out[3]), NetAddressKind::tRange) << k;
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(out.size(), 1u) << k;
        }
        root.FailAllocationNumber(0);
    }
    // Without this check the loop could run into its limit of 200 with failures alone and still
    // pass.
    EXPECT_TRUE(succeeded);
}

TEST_F(HipsAddressesTest, PortRangesBothWaysAndAFailedGrowth) {
    cVector<cPortRange> ports;
    cPortRange p;
    p.m_first = 90;
    p.m_last = 80;  // no order check
    ASSERT_EQ(ports.push_back(p), 0u);
    p.m_first = p.m_last = 443;
    ASSERT_EQ(ports.push_back(p), 0u);
    const auto pex = ConvertToPexPortRanges(ports);
    ASSERT_EQ(pex.size(), 2u);
    EXPECT_EQ(pex[0].begin, 90u);
    EXPECT_EQ(pex[0].end, 80u);
    cVector<cPortRange> back;
    ConvertFromPexPortRanges(pex, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].m_first, 443u);

    cVector<cPortRange> kept;
    ASSERT_EQ(kept.push_back(p), 0u);
    // Both lists are built before the failure is armed, so it hits the growth of kept. The
    // conversion must throw and leave the one range that was there.
    root.FailAllocationNumber(1);
    EXPECT_THROW(ConvertFromPexPortRanges(pex, kept), std::bad_alloc);
    EXPECT_EQ(kept.size(), 1u);
}

}  // namespace
}  // namespace hips_test
