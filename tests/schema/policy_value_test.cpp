// The basic PolicyValue instances: serids, descriptor names, sizes and field records as the
// schema fixes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/counting_allocator.h"
#include "host/ref_counted.h"
#include "schema/gen/schema/basic.h"
#include "meta/object_operations.h"
#include "zul/allocator.h"

namespace psc = pex_settings_compatibility;

namespace {

// One row of what the schema fixes. The value's record is described in full, while for the two
// flags only the position is kept, as their type and size are the same in each instance.
struct Expected {
    std::uint32_t serid;
    const char* name;
    std::uint64_t size;
    std::uint32_t valueType;
    std::uint32_t valueFlags;
    std::uint64_t valueSize;  // of the value's record
    // The offset of the mandatory flag, directly behind the value; the locked flag follows one
    // byte later. For uint32_t these are 4 and 5.
    std::uint32_t flagsOffset;
};

// The parameter is the type of the value, not of the structure: DescriptorOf<std::uint32_t>()
// gives the descriptor of PolicyValue<std::uint32_t>.
template <class V>
const zul::StructDescriptor& DescriptorOf() {
    return psc::SchemaTraits<psc::PolicyValue<V>>::descriptor;
}

struct Row {
    const zul::StructDescriptor* descriptor;
    Expected expected;
};

// The size is the value plus two flag bytes, rounded up to the value's alignment: 1 + 2 gives 3
// for a bool, 4 + 2 becomes 8 for uint32_t, and 48 + 2 becomes 56 for a string. A vector repeats
// its element's type code and adds the 0x2000 flag, so uint32_t and a vector of it both show 18.
// Signed integers differ from unsigned ones only by 0x1000.
const Row kBasicInstances[] = {
    {&DescriptorOf<psc::bool_t>(), {0xa0fc73cf, "pex_settings_compatibility::PolicyValue<bool_t>", 3, 38, 0, 1, 1}},
    {&DescriptorOf<std::uint8_t>(), {0x0e0512ae, "pex_settings_compatibility::PolicyValue<uint8_t>", 3, 15, 0, 1, 1}},
    {&DescriptorOf<std::uint16_t>(), {0x57b3adad, "pex_settings_compatibility::PolicyValue<uint16_t>", 4, 17, 0, 2, 2}},
    {&DescriptorOf<std::uint32_t>(), {0xa211699a, "pex_settings_compatibility::PolicyValue<uint32_t>", 8, 18, 0, 4, 4}},
    {&DescriptorOf<std::int32_t>(), {0xc7954d84, "pex_settings_compatibility::PolicyValue<int32_t>", 8, 18, 0x1000, 4, 4}},
    {&DescriptorOf<std::uint64_t>(), {0x4f9ab936, "pex_settings_compatibility::PolicyValue<uint64_t>", 16, 19, 0, 8, 8}},
    {&DescriptorOf<std::int64_t>(), {0x2a1e9d28, "pex_settings_compatibility::PolicyValue<int64_t>", 16, 19, 0x1000, 8, 8}},
    {&DescriptorOf<psc::datetime_t>(), {0x1ccfc1b6, "pex_settings_compatibility::PolicyValue<datetime_t>", 16, 39, 0, 8, 8}},
    {&DescriptorOf<zul::string8_t>(), {0xdc9db86b, "pex_settings_compatibility::PolicyValue<zul::string8_t>", 56, 33, 0, 48, 48}},
    {&DescriptorOf<zul::string16_t>(), {0xbc6f0338, "pex_settings_compatibility::PolicyValue<zul::string16_t>", 56, 64, 0, 48, 48}},
    {&DescriptorOf<zul::blob_t>(), {0xeb1704a4, "pex_settings_compatibility::PolicyValue<zul::blob_t>", 40, 15, 0x2000, 32, 32}},
    {&DescriptorOf<zul::types::vector_t<std::uint32_t>>(),
     {0x298d5c36, "pex_settings_compatibility::PolicyValue<zul::vector_t<uint32_t>>", 40, 18, 0x2000, 32, 32}},
    {&DescriptorOf<zul::types::vector_t<zul::string8_t>>(),
     {0x98d894c4, "pex_settings_compatibility::PolicyValue<zul::vector_t<zul::string8_t>>", 40, 33, 0x2000, 32, 32}},
    {&DescriptorOf<zul::types::vector_t<zul::string16_t>>(),
     {0x36e148c6, "pex_settings_compatibility::PolicyValue<zul::vector_t<zul::string16_t>>", 40, 64, 0x2000, 32, 32}},
    {&DescriptorOf<zul::types::vector_t<zul::any_struct_t>>(),
     {0x84d0076e, "pex_settings_compatibility::PolicyValue<zul::vector_t<zul::any_struct_t>>", 40, 1, 0x32000, 32, 32}},
};

TEST(PolicyValueInstances, BasicInstancesHaveTheirSeridsNamesSizesAndRecords) {
    for (const Row& row : kBasicInstances) {
        const zul::StructDescriptor& d = *row.descriptor;
        const Expected& e = row.expected;
        // All rows run through the same checks, so the trace adds the instance's name to each
        // failure.
        SCOPED_TRACE(e.name);
        EXPECT_EQ(d.Serid(), e.serid);
        EXPECT_STREQ(d.name, e.name);
        EXPECT_EQ(d.size, e.size);
        const zul::FieldDescriptor* f = d.fields;
        EXPECT_STREQ(f[0].name, "ZRPRSS_Val");
        EXPECT_EQ(f[0].type, e.valueType);
        EXPECT_EQ(f[0].flags, e.valueFlags);
        EXPECT_EQ(f[0].offset, 0u);
        EXPECT_EQ(f[0].size, e.valueSize);
        EXPECT_STREQ(f[1].name, "ZRPRSS_Mnd");
        EXPECT_EQ(f[1].type, 38u);
        EXPECT_EQ(f[1].offset, e.flagsOffset);
        EXPECT_EQ(f[1].size, 1u);
        EXPECT_STREQ(f[2].name, "ZRPRSS_ValLck");
        EXPECT_EQ(f[2].type, 38u);
        EXPECT_EQ(f[2].offset, e.flagsOffset + 1);
        // The record at index 3 must be the end mark, which shows that an instance has exactly
        // three fields and that a reader looping over them stops there.
        EXPECT_TRUE(f[3].IsEnd());
    }
}

// The test reads the string's memory directly, because the layout itself is fixed: data pointer at
// 0, size at 8, capacity at 16, allocator at 24, inline buffer from 32 to 47, then the two flags.
// The 16-byte buffer holds 8 wide or 16 narrow characters, and one place goes to the terminator,
// hence 7 and 15.
TEST(PolicyValueInstances, DefaultStringsAreEmptyInlineWithTheirCapacities) {
    struct Case {
        const zul::StructDescriptor* descriptor;
        std::uint64_t capacity;
    };
    for (const Case& c : {Case{&DescriptorOf<zul::string16_t>(), 7}, Case{&DescriptorOf<zul::string8_t>(), 15}}) {
        alignas(8) unsigned char storage[56];
        // Filling the storage with a non-zero pattern ensures that the zeros found later were
        // written by Construct and were not there by chance.
        std::memset(storage, 0xcd, sizeof(storage));
        c.descriptor->operations->Construct(storage, nullptr);
        std::uint64_t size, capacity;
        void* allocator;
        unsigned char* data;
        std::memcpy(&data, storage, 8);
        std::memcpy(&size, storage + 8, 8);
        std::memcpy(&capacity, storage + 16, 8);
        std::memcpy(&allocator, storage + 24, 8);
        // An inline string points into its own object, so its bytes cannot simply be moved to
        // another address; the pointer would still refer to the old place.
        EXPECT_EQ(data, storage + 32) << "inline buffer";
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_EQ(allocator, nullptr);
        EXPECT_EQ(storage[48], 0) << "mandatory";
        EXPECT_EQ(storage[49], 0) << "locked";
        c.descriptor->operations->Destroy(storage);
    }
}

TEST(PolicyValueInstances, DestroyOfAPrimitiveInstanceChangesNothing) {
    psc::PolicyValue<std::uint32_t> value{0x12345678u, true, false};
    unsigned char before[sizeof(value)];
    // The snapshot is taken from the same object, padding included, so the comparison covers all 8
    // bytes and notices any write by Destroy.
    std::memcpy(before, &value, sizeof(value));
    DescriptorOf<std::uint32_t>().operations->Destroy(&value);
    EXPECT_EQ(std::memcmp(before, &value, sizeof(value)), 0);
}

TEST(PolicyValueInstances, MoveOfAStringVectorHandsOverStringsAndFlags) {
    using Strings = psc::PolicyValue<zul::types::vector_t<zul::string16_t>>;
    Strings source;
    source.value.push_back(zul::string16_t(u"a string longer than inline"));
    source.value.push_back(zul::string16_t(u"b"));
    source.mandatory = true;
    source.locked = true;
    // Remembered before the move: finding the same address in the destination afterwards proves
    // that the block changed owner.
    const zul::string16_t* held = source.value.data();
    Strings destination;
    // The destination starts with an element of its own, so the expected size of 2 also shows that
    // the move replaces the former contents and does not append to them.
    destination.value.push_back(zul::string16_t(u"former"));
    EXPECT_TRUE(DescriptorOf<zul::types::vector_t<zul::string16_t>>().operations->Move(&source, &destination));
    ASSERT_EQ(destination.value.size(), 2u);
    EXPECT_EQ(destination.value.data(), held) << "the elements are taken over, not copied";
    EXPECT_EQ(std::u16string(destination.value.data()[0].data()), u"a string longer than inline");
    EXPECT_TRUE(destination.mandatory);
    EXPECT_TRUE(destination.locked);
    EXPECT_TRUE(source.value.empty());
}

TEST(PolicyValueInstances, AStringSettingIsBuiltFromTheStringAlone) {
    // The allocator lives outside the inner block, so both strings are gone when the last count is
    // taken.
    auto heap = host::MakeRef<host::CountingAllocator>();
    {
        const zul::string16_t server(u"syslog.server.example", zul::abi_v1_allocator(heap.get()));
        const psc::PolicyValue<zul::string16_t> setting{server};
        EXPECT_EQ(std::u16string(setting.value.data(), setting.value.size()), u"syslog.server.example");
        EXPECT_NE(setting.value.data(), server.data()) << "the value is a copy";
        EXPECT_EQ(setting.value.get_allocator().get(), heap.get()) << "made with the string's allocator";
        EXPECT_FALSE(setting.mandatory);
        EXPECT_FALSE(setting.locked);
        // One block belongs to server and one to the copy in setting. The text has 21 characters,
        // more than the 7 that fit inline, so each string needs its own.
        EXPECT_EQ(heap->LiveBlocks(), 2u);
    }
    EXPECT_EQ(heap->LiveBlocks(), 0u);
}

}  // namespace
