// Firewall and HIPS structures: defaults, empty structures, the TCP-over-UDP base, type-erased
// members and the roots of the area.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <type_traits>

#include "schema/gen/schema/hips.h"
#include "schema_test_support.h"
#include "host/counting_allocator.h"
#include "zul/allocator.h"

namespace {

using namespace pex_settings_compatibility;
using namespace schema_test;

// The enums whose values the area's 32-bit fields hold: each is declared and stored in 32
// unsigned bits, like the fields that carry it.
template <class... E>
constexpr bool kUnsigned32Enums = ((std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, std::uint32_t>) && ...);
// This is checked at compile time: an enum class that loses its std::uint32_t base falls back to
// int and stops the build. The fold joins the results with &&, so one wrong enum is enough.
static_assert(kUnsigned32Enums<Hips::PermissionType, Hips::PrivilegeType, Hips::InterfaceType, Hips::MacAddressType,
                               Hips::ICMPType, Hips::ICMPv6Type, Hips::ICMPCode, Hips::ZoneType, Hips::PacketDirection,
                               Hips::SubnetType, Hips::SubnetTypeGlobal>);

// C++ gives even an empty class a size of 1, so that separate objects have separate addresses. The
// descriptor must report that size although its field table holds nothing but the end record.
TEST(HipsSchema, StructuresWithoutFieldsHaveOnlyTheEndRecordAndSizeOne) {
    for (const StructDescriptor* d : {&DescriptorOf<Hips::GRE>(), &DescriptorOf<Hips::IGMP>()}) {
        SCOPED_TRACE(d->name);
        EXPECT_EQ(d->size, 1u);
        // The terminator is the very first record here, so code that walks the table has to test
        // for the end before it uses a record.
        EXPECT_TRUE(d->fields[0].IsEnd());
        EXPECT_EQ(d->fields[0].type, 0u);
        EXPECT_EQ(d->fields[0].name, nullptr);
        EXPECT_EQ(d->fields[0].extension, nullptr);

        // One byte is enough storage for each object because the size was checked to be 1. The
        // different starting values help to show a stray write.
        unsigned char a = 0x11, b = 0x22;
        d->operations->Construct(&a, nullptr);
        d->operations->Construct(&b, nullptr);
        // The byte is read after Construct, so the test does not depend on whether construction
        // writes to it. Copy takes the source first and the destination second, and must leave b
        // as it was: the byte of an empty type is padding and carries no value.
        const unsigned char before = b;
        d->operations->Copy(&a, &b);
        EXPECT_EQ(b, before);
        // Move has to report success even when there is nothing to transfer.
        EXPECT_TRUE(d->operations->Move(&a, &b));
        // Each Construct above is paired with a Destroy, as the operations work on raw storage
        // that has no destructor of its own.
        d->operations->Destroy(&a);
        d->operations->Destroy(&b);
    }
}

TEST(HipsSchema, TcpIsUdpWithoutFieldsOfItsOwn) {
    const StructDescriptor& tcp = DescriptorOf<Hips::TCP>();
    const StructDescriptor& udp = DescriptorOf<Hips::UDP>();
    // The single record counted here stands for the base structure. It has no name and sits at
    // offset 0, since the base occupies the start of the derived object.
    ASSERT_EQ(FieldCount(tcp), 1u);
    const FieldDescriptor& base = tcp.fields[0];
    EXPECT_EQ(base.type, 0x774c0b43u);
    EXPECT_EQ(base.flags, 0x20040080u);
    EXPECT_EQ(base.name, nullptr);
    EXPECT_EQ(base.offset, 0u);
    // The record's own size stays 0; the real size of the base is found in the extension, checked
    // below.
    EXPECT_EQ(base.size, 0u);
    const auto* ext = static_cast<const zul::TypeExtension*>(base.extension);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->flags, 0x20040080u);
    EXPECT_EQ(ext->size, udp.size);
    // The extension refers to the base through a slot, a pointer to a descriptor pointer, so it
    // takes one more dereference to reach the UDP descriptor.
    EXPECT_EQ(*ext->slot, &udp);
    EXPECT_EQ(tcp.size, udp.size);
    // That makes 32 bytes for one vector, the figure behind the 40-byte PolicyValue instances
    // checked at the end of the area's tests.
    EXPECT_EQ(udp.size, 64u);  // two port-range vectors
}

TEST(HipsSchema, DefaultsOfEveryStructure) {
    // The two members with schema defaults of their own; everything else is 0, false or empty.
    ExpectDefaults<Hips::NetworkPacketRule>({{"packetDirection", 2}});
    // Here the default has all 32 bits set, so zeroed memory is not a valid default rule. Each
    // pair names a field and its expected value; fields left out are expected to be zero, false or
    // empty.
    ExpectDefaults<Hips::NetworkAccessRule>({{"networks", 0xffffffffu}});
    // The roots hold these structures only through vectors, so the rest are checked one by one.
    ExpectDefaults<Hips::Settings>({});
    ExpectDefaults<Hips::ResourceBase>({});
    ExpectDefaults<Hips::File>({});
    ExpectDefaults<Hips::RegKey>({});
    ExpectDefaults<Hips::FileExclusion>({});
    ExpectDefaults<Hips::RegKeyExclusion>({});
    ExpectDefaults<Hips::Privilege>({});
    ExpectDefaults<Hips::ApplicationGroup>({});
    ExpectDefaults<Hips::Application>({});
    ExpectDefaults<Hips::ResourceRule>({});
    ExpectDefaults<Hips::PrivilegeRule>({});
    ExpectDefaults<Hips::Permission>({});
    ExpectDefaults<Hips::NetworkAdapterBinding>({});
    ExpectDefaults<Hips::MacAddress>({});
    ExpectDefaults<Hips::TTLSettings>({});
    ExpectDefaults<Hips::TCP>({});
    ExpectDefaults<Hips::PortRange>({});
    ExpectDefaults<Hips::ICMP>({});
    ExpectDefaults<Hips::ICMPv6>({});
    ExpectDefaults<Hips::ICMPTypeSettings>({});
    ExpectDefaults<Hips::ICMPv6TypeSettings>({});
    ExpectDefaults<Hips::ICMPCodeSettings>({});
    ExpectDefaults<Hips::Subnet>({});
    ExpectDefaults<Hips::AddressesFromTheList>({});
    ExpectDefaults<Hips::HostnameAddress>({});
    ExpectDefaults<Hips::AvailableNetwork>({});
}

TEST(HipsSchema, PacketRuleStartsWithEmptyNameAndNoProtocolTtlOrScope) {
    Constructed<Hips::NetworkPacketRule> rule;
    EXPECT_EQ(rule->packetDirection, 2u);
    EXPECT_TRUE(rule->name.empty());
    // An empty name already reports room for 7 units, so a capacity above zero says nothing about
    // whether text has been set.
    EXPECT_EQ(rule->name.capacity(), 7u);
    EXPECT_TRUE(rule->protocol.empty());
    EXPECT_TRUE(rule->ttl.empty());
    EXPECT_TRUE(rule->scope.empty());
}

TEST(HipsSchema, CopyingAPacketRuleGivesTheCopyItsOwnProtocolObject) {
    // The allocator is declared outside the inner block so that the rules, strings and vectors
    // using it are gone before its live blocks are counted.
    host::CountingAllocator heap;
    {
        const zul::abi_v1_allocator alloc(&heap);
        Constructed<Hips::NetworkPacketRule> source;
        // The text has 26 units, more than the 7 an empty name has room for, so copying it
        // involves more than the string's initial capacity.
        source->name = zul::string16_t(u"allow outgoing web traffic", alloc);
        source->protocol.create(&DescriptorOf<Hips::TCP>(), &heap);
        ASSERT_FALSE(source->protocol.empty());
        // This reference points into the object owned by source->protocol. It is valid only until
        // the reset below, so the checks that use it come first.
        auto& tcp = source->protocol.as<Hips::TCP>();
        // The list is replaced by one bound to the counting allocator before anything is pushed,
        // so its storage is included in the leak check. TCP has no fields of its own; remotePorts
        // is inherited from UDP.
        tcp.remotePorts = zul::types::vector_t<Hips::PortRange>(alloc);
        tcp.remotePorts.push_back(Hips::PortRange{80, 80});
        tcp.remotePorts.push_back(Hips::PortRange{443, 443});

        Constructed<Hips::NetworkPacketRule> copy(*source);
        ASSERT_FALSE(copy->protocol.empty());
        // The copy must hold a second object, while the descriptor is shared: it describes the
        // type and is the same for both rules.
        EXPECT_NE(copy->protocol.get(), source->protocol.get());
        EXPECT_EQ(copy->protocol.descriptor(), &DescriptorOf<Hips::TCP>());
        const auto& copied = copy->protocol.as<Hips::TCP>();
        ASSERT_EQ(copied.remotePorts.size(), 2u);
        EXPECT_EQ(copied.remotePorts.data()[1].begin, 443u);
        // The copy has to be deep below the protocol object too. A bytewise copy would pass the
        // pointer check on the object yet leave both port lists on one buffer.
        EXPECT_NE(copied.remotePorts.data(), tcp.remotePorts.data());
        EXPECT_TRUE(TextIs(copy->name, "allow outgoing web traffic"));

        // The copy survives the source's protocol going away.
        source->protocol.reset();
        // If the port list were shared, this would read storage that the reset had already
        // released.
        EXPECT_EQ(copy->protocol.as<Hips::TCP>().remotePorts.data()[0].end, 80u);

        // Copy onto an existing rule replaces its protocol object, and onto itself keeps it.
        Constructed<Hips::NetworkPacketRule> target;
        // The target starts with a protocol of another type, so the copy cannot simply assign over
        // it: the GRE object has to go and a TCP object has to take its place.
        target->protocol.create(&DescriptorOf<Hips::GRE>(), &heap);
        Constructed<Hips::NetworkPacketRule>::Ops().Copy(copy.raw(), target.raw());
        EXPECT_EQ(target->protocol.descriptor(), &DescriptorOf<Hips::TCP>());
        void* held = target->protocol.get();
        // An implementation that released the destination before reading the source would destroy
        // its own input here. The unchanged pointer shows that the held object was kept.
        Constructed<Hips::NetworkPacketRule>::Ops().Copy(target.raw(), target.raw());
        EXPECT_EQ(target->protocol.get(), held);
    }
    // A block still live here would mean that a replaced, reset or copied object was not released,
    // or was lost when the rules were destroyed.
    EXPECT_EQ(heap.LiveBlocks(), 0u);
}

TEST(HipsSchema, MovingHipsSettingsEmptiesTheSourceLists) {
    host::CountingAllocator heap;
    {
        const zul::abi_v1_allocator alloc(&heap);
        Constructed<Hips::HipsSettings> source;
        source->enabled.value = true;
        source->resources.value = zul::types::vector_t<zul::any_struct_t>(alloc);
        // An empty element is pushed first and filled in place afterwards, so the File object is
        // created directly in the vector's element and no temporary copy of it is involved.
        source->resources.value.push_back(zul::any_struct_t());
        source->resources.value.data()[0].create(&DescriptorOf<Hips::File>(), &heap);
        source->privileges.value = zul::types::vector_t<Hips::Privilege>(alloc);
        source->privileges.value.push_back(Hips::Privilege{});
        source->appGroups.value = zul::types::vector_t<Hips::ApplicationGroup>(alloc);
        source->appGroups.value.push_back(Hips::ApplicationGroup{});
        source->exclusions.value = zul::types::vector_t<zul::any_struct_t>(alloc);
        // This element is left without an object on purpose, so the move also meets a type-erased
        // member that holds nothing.
        source->exclusions.value.push_back(zul::any_struct_t());
        // The flag belongs to the PolicyValue around the list and not to the list itself, so a
        // move that transferred only the vectors would lose it.
        source->appGroups.locked = true;

        Constructed<Hips::HipsSettings> target;
        // The source comes first and the target second. The source stays a constructed object
        // after the move and is still destroyed at the end of the block, so it must be left in a
        // valid state.
        EXPECT_TRUE(Constructed<Hips::HipsSettings>::Ops().Move(source.raw(), target.raw()));
        EXPECT_TRUE(source->resources.value.empty());
        EXPECT_TRUE(source->privileges.value.empty());
        EXPECT_TRUE(source->appGroups.value.empty());
        EXPECT_TRUE(source->exclusions.value.empty());
        EXPECT_EQ(target->resources.value.size(), 1u);
        // Counting elements is not enough for a type-erased list: the descriptor shows that the
        // element still knows which structure it holds.
        EXPECT_EQ(target->resources.value.data()[0].descriptor(), &DescriptorOf<Hips::File>());
        EXPECT_EQ(target->privileges.value.size(), 1u);
        EXPECT_EQ(target->appGroups.value.size(), 1u);
        EXPECT_TRUE(target->appGroups.locked);
        EXPECT_TRUE(target->enabled.value);
    }
    EXPECT_EQ(heap.LiveBlocks(), 0u);
}

TEST(HipsSchema, RootsAndTheirRegistration) {
    // The HIPS and firewall on-off roots are described by the library and registered at load;
    // the combined firewall-and-HIPS root is described by the host only.
    EXPECT_EQ(DescriptorOf<Hips::HipsSettings>().serid, 0xe92ddab6u);
    EXPECT_STREQ(DescriptorOf<Hips::HipsSettings>().name, "pex_settings_compatibility__Hips__HipsSettings");
    // For a root registered by the library the slot points at its descriptor; for the combined
    // root below it stays null, so code must not dereference a slot without knowing which kind it
    // has.
    EXPECT_EQ(SchemaTraits<Hips::HipsSettings>::slot, &DescriptorOf<Hips::HipsSettings>());
    EXPECT_EQ(DescriptorOf<Hips::EnabledSettings>().serid, 0x5f6490b1u);
    EXPECT_EQ(SchemaTraits<Hips::EnabledSettings>::slot, &DescriptorOf<Hips::EnabledSettings>());

    const StructDescriptor& combined = DescriptorOf<Hips::Settings>();
    EXPECT_EQ(combined.serid, 0xcf9370d5u);
    EXPECT_EQ(SchemaTraits<Hips::Settings>::slot, nullptr);
    ASSERT_EQ(FieldCount(combined), 2u);
    EXPECT_STREQ(combined.fields[0].name, "hips");
    // This is the id of HipsSettings checked above: a nested structure is identified in its field
    // record by its own serid.
    EXPECT_EQ(combined.fields[0].type, 0xe92ddab6u);
    EXPECT_EQ(combined.fields[0].offset, 0u);
    EXPECT_STREQ(combined.fields[1].name, "firewall");
    EXPECT_EQ(combined.fields[1].type, 0xfb81b3d1u);
    // The firewall block begins exactly where the HIPS block ends, with no gap between them. A
    // change in the size of HipsSettings therefore moves it.
    EXPECT_EQ(combined.fields[1].offset, DescriptorOf<Hips::HipsSettings>().size);

    // Both settings structures derive from the on-off settings.
    for (const StructDescriptor* d : {&DescriptorOf<Hips::HipsSettings>(), &DescriptorOf<Hips::FirewallSettings>()}) {
        // The first record is the base: its type is the id of EnabledSettings, and its flags equal
        // those on the UDP base of TCP.
        EXPECT_EQ(d->fields[0].type, 0x5f6490b1u) << d->name;
        EXPECT_EQ(d->fields[0].flags, 0x20040080u) << d->name;
    }
}

TEST(HipsSchema, InstancesOfTheArea) {
    struct Case {
        const StructDescriptor* d;
        std::uint32_t serid;
        const char* name;
    };
    // The expected names are schema spellings, not C++ ones: the vector appears as zul::vector_t
    // although the code calls it zul::types::vector_t. Template instances keep colons and angle
    // brackets, where the roots use double underscores.
    const Case cases[] = {
        {&DescriptorOf<PolicyValue<zul::types::vector_t<Hips::ApplicationGroup>>>(), 0xd2f54dde,
         "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::Hips::ApplicationGroup>>"},
        {&DescriptorOf<PolicyValue<zul::types::vector_t<Hips::Privilege>>>(), 0x81596498,
         "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::Hips::Privilege>>"},
        {&DescriptorOf<PolicyValue<zul::types::vector_t<Hips::AvailableNetwork>>>(), 0x1f63f766,
         "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::Hips::AvailableNetwork>>"},
        {&DescriptorOf<PolicyValue<zul::types::vector_t<Hips::NetworkPacketRule>>>(), 0x3ceec7bc,
         "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::Hips::NetworkPacketRule>>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d->serid, c.serid);
        EXPECT_STREQ(c.d->name, c.name);
        // The vector takes 32 bytes and the two flags 2 more; rounding 34 up to the 8-byte
        // alignment gives 40, whatever the element type.
        EXPECT_EQ(c.d->size, 40u);
        EXPECT_EQ(c.d->fields[0].flags, 0x00012000u) << c.name;
    }
    // The element serid of each vector instance is the element structure's.
    EXPECT_EQ(cases[1].d->fields[0].type, 0x9abd5c33u);
    // Hips::Permission has the layout of a PolicyValue of a 32-bit value.
    EXPECT_EQ(DescriptorOf<Hips::Permission>().size, 8u);
}

}  // namespace
