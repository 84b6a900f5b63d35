// Equality of packet-rule values and the casts of type-erased rows to their bases.
#include "converters/hips/hips_rule_values.h"

#include "converters/hips/hips_any_base.h"
#include "hips_test_fixture.h"
#include "host/counting_allocator.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

// Builds type-erased rows for the comparisons. The rows are locals of a test body, so they are
// destroyed before the fixture's allocator member.
class HipsRuleValuesTest : public HipsTest {
protected:
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    template <class T>
    zul::anydescrptr_t Make() {
        // The descriptor fixes the row's type at run time, so later as<T>() calls must name the
        // type that was made here.
        return zul::anydescrptr_t(&SchemaTraits<T>::descriptor, allocator.get());
    }
    zul::anydescrptr_t Tcp(std::uint16_t port) {
        zul::anydescrptr_t p = Make<Hips::TCP>();
        Hips::PortRange r;
        // One port is a range whose two ends are equal; Tcp(80) and Tcp(81) therefore differ only
        // inside the range element.
        r.begin = r.end = port;
        p.as<Hips::TCP>().remotePorts.push_back(r);
        return p;
    }
    zul::anydescrptr_t Icmp(bool v6, std::uint32_t type) {
        zul::anydescrptr_t p = v6 ? Make<Hips::ICMPv6>() : Make<Hips::ICMP>();
        // The nested settings row must be of the same family as the protocol row, as each branch
        // below opens it under its own type.
        zul::anydescrptr_t settings = v6 ? Make<Hips::ICMPv6TypeSettings>() : Make<Hips::ICMPTypeSettings>();
        if (v6) {
            settings.as<Hips::ICMPv6TypeSettings>().value = type;
            p.as<Hips::ICMPv6>().type = std::move(settings);
        } else {
            settings.as<Hips::ICMPTypeSettings>().value = type;
            p.as<Hips::ICMP>().type = std::move(settings);
        }
        return p;
    }
};

TEST_F(HipsRuleValuesTest, Protocols) {
    EXPECT_TRUE(ProtocolEquals(Tcp(80), Tcp(80)));
    EXPECT_FALSE(ProtocolEquals(Tcp(80), Tcp(81)));
    // Both carry the number 8, so only the row types tell them apart; the values alone would
    // compare equal.
    EXPECT_FALSE(ProtocolEquals(Icmp(false, 8), Icmp(true, 8)));
    EXPECT_TRUE(ProtocolEquals(Icmp(true, 8), Icmp(true, 8)));
    EXPECT_FALSE(ProtocolEquals(Icmp(false, 8), Icmp(false, 0)));
    EXPECT_TRUE(ProtocolEquals(Make<Hips::GRE>(), Make<Hips::GRE>()));
    // An empty row is a value of its own: it equals another empty row, but not a GRE row with no
    // fields set.
    EXPECT_FALSE(ProtocolEquals(Make<Hips::GRE>(), zul::anydescrptr_t()));
    EXPECT_TRUE(ProtocolEquals(zul::anydescrptr_t(), zul::anydescrptr_t()));
}

TEST_F(HipsRuleValuesTest, ScopesAndAddressLists) {
    zul::anydescrptr_t a = Make<Hips::Subnet>(), b = Make<Hips::Subnet>();
    a.as<Hips::Subnet>().networks = 1;
    // Only a has been changed so far, so a default row and one with networks set to 1 must differ;
    // giving b the same value makes them equal.
    EXPECT_FALSE(ScopeEquals(a, b));
    b.as<Hips::Subnet>().networks = 1;
    EXPECT_TRUE(ScopeEquals(a, b));
    zul::anydescrptr_t list1 = Make<Hips::AddressesFromTheList>(), list2 = Make<Hips::AddressesFromTheList>();
    zul::anydescrptr_t masked = Make<IpAddressWithMask>();
    masked.as<IpAddressWithMask>().octets = ts_zul::IpV4ToOctets(0x0A000000u);
    masked.as<IpAddressWithMask>().mask = 8;
    list1.as<Hips::AddressesFromTheList>().remoteAddresses.push_back(masked);
    // One element against none: lists of different length are unequal.
    EXPECT_FALSE(ScopeEquals(list1, list2));
    list2.as<Hips::AddressesFromTheList>().remoteAddresses.push_back(masked);
    EXPECT_TRUE(ScopeEquals(list1, list2));
    // Both lists were filled from the same masked row. The inequality expected next holds only if
    // this write leaves list1's element at 8, so the two elements must not share their storage.
    list2.as<Hips::AddressesFromTheList>().remoteAddresses[0].as<IpAddressWithMask>().mask = 16;
    EXPECT_FALSE(ScopeEquals(list1, list2));
    // Rows of different types are unequal whatever they hold.
    EXPECT_FALSE(ScopeEquals(a, list1));
}

TEST_F(HipsRuleValuesTest, BaseCastsFollowTheBaseChain) {
    zul::anydescrptr_t file = Make<Hips::File>();
    file.as<Hips::File>().name = zul::string16_t(u"n");
    const Hips::ResourceBase* base = AnyBaseCast<Hips::ResourceBase>(file);
    ASSERT_NE(base, nullptr);
    // The name was set through the derived type and is read through the base pointer, so the cast
    // must reach the base part of the same object.
    EXPECT_EQ(std::u16string(base->name.data(), base->name.size()), u"n");
    // A row whose base chain lacks the requested type gives null instead of an exception, as does
    // an empty row.
    EXPECT_EQ(AnyBaseCast<Hips::ResourceBase>(Make<Hips::Privilege>()), nullptr);
    EXPECT_EQ(AnyBaseCast<Hips::ResourceBase>(zul::anydescrptr_t()), nullptr);
    zul::anydescrptr_t code = Make<Hips::ICMPCodeSettings>();
    // When the requested type is the row's own, no step along the chain is needed and the address
    // is unchanged.
    EXPECT_EQ(AnyBaseCast<Hips::ICMPCodeSettings>(code), code.get());
}

}  // namespace
}  // namespace hips_test
