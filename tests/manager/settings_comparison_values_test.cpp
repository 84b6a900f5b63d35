// The comparison of value leaves of every type code, on hand-described structures (the schema
// has no fields of some of these types), and the failures that make structures unequal.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "host/report_recorder.h"
#include "manager/settings_value_equality.h"
#include "meta/container_accessor.h"
#include "settings_comparison_test_support.h"
#include "zul/datetime.h"
#include "zul/interface_ids.h"
#include "zul/types/range.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

using namespace comparison_test;
using meta::helpers::VariantRecord;
namespace ff = zul::field_flags;
namespace ft = zul::field_type;
namespace vt = meta::helpers::value_type;
namespace vc = meta::helpers::variant_code;

// Builds one row of a hand-written descriptor table. The arguments go into the descriptor by
// position, so their order must follow its declaration. The offset is cast explicitly because
// offsetof yields size_t while the row keeps 32 bits. Only container, nested and base rows pass an
// extension; plain values leave it null.
constexpr zul::FieldDescriptor Field(std::uint32_t type, const char* name, std::uint32_t flags, std::size_t offset,
                                     std::uint64_t size, const void* extension = nullptr) {
    return {type, 0, name, flags, static_cast<std::uint32_t>(offset), size, 0, 0, extension, 0};
}

// Holds one member for each kind of value leaf, with signed and unsigned forms of each integer
// width. The cases start from these defaults and change one member, so a default must differ from
// the value its case assigns.
struct Values {
    char c8 = 'a';
    char16_t c16 = u'b';
    signed char s8 = -1;
    std::uint8_t u8 = 200;
    std::int16_t s16 = -2;
    std::uint16_t u16 = 2;
    std::int32_t s32 = -3;
    std::uint32_t u32 = 3;
    std::int64_t s64 = -4;
    std::uint64_t u64 = 4;
    double real = 1.5;
    // Mixed case, so that "TEXT" differs from it in nothing but case.
    zul::string8_t text8{"Text"};
    zul::string16_t text16{u"Text"};
    bool flag = true;
    // Both 32-bit halves are non-zero, so a comparison that looks at one half alone can be told
    // from a full one.
    zul::datetime_t time = zul::datetime_t::FromValue(0x0123456789abcdefULL);
    zul::blob_t bytes;
    unsigned char fixedBytes[4] = {1, 2, 3, 4};
    VariantRecord variant;
    // Refers to bytes kept elsewhere, so those bytes must outlive every comparison. Left at its
    // default it is an empty range.
    zul::types::range_t<std::uint8_t*> range;
    zul::types::vector_t<std::uint32_t> numbers;
};

// Must differ from the other two ids below, because a host can hold all three descriptors at once,
// next to the whole schema.
constexpr zul::types::serid_t kValuesSerid = 0x7e5c0001;
// The table ends at kEndField. Signed and unsigned members share a type code and differ only by
// ff::Signed. For containers the type code is that of the element: the vectors bring an accessor,
// while the fixed array has just its flag and its size of 4 bytes. Row order matters to the last
// test, which takes row 7 (u32) by index, so add new rows after it.
const zul::FieldDescriptor kValuesFields[] = {
    Field(vt::Char8, "c8", 0, offsetof(Values, c8), 1),
    Field(vt::Char16, "c16", 0, offsetof(Values, c16), 2),
    Field(ft::UInt8, "s8", ff::Signed, offsetof(Values, s8), 1),
    Field(ft::UInt8, "u8", 0, offsetof(Values, u8), 1),
    Field(ft::UInt16, "s16", ff::Signed, offsetof(Values, s16), 2),
    Field(ft::UInt16, "u16", 0, offsetof(Values, u16), 2),
    Field(ft::Int32, "s32", ff::Signed, offsetof(Values, s32), 4),
    Field(ft::Int32, "u32", 0, offsetof(Values, u32), 4),
    Field(ft::Int64, "s64", ff::Signed, offsetof(Values, s64), 8),
    Field(ft::Int64, "u64", 0, offsetof(Values, u64), 8),
    Field(vt::Double, "real", 0, offsetof(Values, real), 8),
    Field(ft::String8, "text8", 0, offsetof(Values, text8), sizeof(zul::string8_t)),
    Field(ft::String16, "text16", 0, offsetof(Values, text16), sizeof(zul::string16_t)),
    Field(ft::Bool, "flag", 0, offsetof(Values, flag), 1),
    Field(ft::DateTime, "time", 0, offsetof(Values, time), 8),
    Field(ft::UInt8, "bytes", ff::Container, offsetof(Values, bytes), sizeof(zul::blob_t),
          &zul::meta::kContainerAccessor<std::uint8_t>),
    Field(ft::UInt8, "fixedBytes", meta::helpers::value_flags::FixedContainer, offsetof(Values, fixedBytes), 4),
    Field(vt::Variant, "variant", 0, offsetof(Values, variant), sizeof(VariantRecord)),
    Field(vt::ByteRange, "range", 0, offsetof(Values, range), 16),
    Field(ft::Int32, "numbers", ff::Container, offsetof(Values, numbers), 32,
          &zul::meta::kContainerAccessor<std::uint32_t>),
    zul::kEndField,
};
// The name given here is the start of each traced path, as in 'comparison_test::Values.bytes.',
// and the tests match those lines literally.
const zul::StructDescriptor kValues{kValuesSerid, "comparison_test::Values", sizeof(Values), kValuesFields, nullptr};

// One value field whose record the test chooses.
struct Single {
    // The hand-made rows below sit at offset 0, so they cover this word and any read through them
    // finds initialised memory.
    std::uint64_t word = 7;
    std::uint64_t spare = 0;
};
// Several descriptors use this id in turn, which works because each is registered with a fresh
// host.
constexpr zul::types::serid_t kSingleSerid = 0x7e5c0002;

// A root whose level switch holds a container: counts count, values below it do not.
struct Switches {
    // The vector lies one level down, so its elements have paths such as enabled.ZRPRSS_Val.1.
    psc::PolicyValue<zul::types::vector_t<std::uint32_t>> enabled;
    // An ordinary leaf next to the skipped ones, to show that skipping stays inside the other
    // member.
    std::uint32_t level = 0;
};
using VectorValue = psc::PolicyValue<zul::types::vector_t<std::uint32_t>>;
constexpr zul::types::serid_t kSwitchesSerid = 0x7e5c0003;
// The nested row carries the id of the nested structure as its type and reaches that structure's
// fields through the extension. Its size is 0, unlike the rows of plain values.
const zul::FieldDescriptor kSwitchesFields[] = {
    Field(psc::SchemaTraits<VectorValue>::kSerid, "enabled", ff::KindNested, offsetof(Switches, enabled), 0,
          &psc::SchemaTraits<VectorValue>::kNestedExtension),
    Field(ft::Int32, "level", 0, offsetof(Switches, level), 4),
    zul::kEndField,
};
const zul::StructDescriptor kSwitches{kSwitchesSerid, "comparison_test::Switches", sizeof(Switches), kSwitchesFields,
                                      nullptr};

// The base constructor runs first, so the schema and the services are in place before these two
// descriptors are added. Both descriptors are static and outlive any host.
struct ValuesHost : Host {
    ValuesHost() {
        provider->Register(&kValues);
        provider->Register(&kSwitches);
    }
};

// Each case changes one member of a copy and compares both ways round, so a rule that depends on
// the order of its operands fails here.
TEST(SettingsComparisonValues, EachTypeCodeComparesItsOwnValue) {
    // The arrays are static so that the lambdas can name them without a capture. B repeats the
    // bytes of A at another address, and C differs from A in the last byte.
    static unsigned char rangeBytesA[] = {9, 8, 7};
    static unsigned char rangeBytesB[] = {9, 8, 7};
    static unsigned char rangeBytesC[] = {9, 8, 6};
    struct Case {
        const char* name;
        std::function<void(Values&)> change;
        // The answer expected in both directions.
        bool equal;
    };
    // Several changes are picked to catch a comparison that is too narrow or too lenient. The
    // 64-bit case adds 2 to the power 40 to 4, so the low 32 bits are still 4 and only a
    // full-width comparison sees it. The signed cases that turn -3 into 3 or -2 into 2 would pass
    // unnoticed if only the magnitude counted.
    const Case cases[] = {
        {"identical", [](Values&) {}, true},
        {"8-bit character", [](Values& v) { v.c8 = 'A'; }, false},
        {"16-bit character", [](Values& v) { v.c16 = u'B'; }, false},
        {"signed byte", [](Values& v) { v.s8 = 1; }, false},
        {"byte", [](Values& v) { v.u8 = 201; }, false},
        {"signed 16-bit", [](Values& v) { v.s16 = 2; }, false},
        {"16-bit", [](Values& v) { v.u16 = 3; }, false},
        {"signed 32-bit", [](Values& v) { v.s32 = 3; }, false},
        {"32-bit", [](Values& v) { v.u32 = 4; }, false},
        {"signed 64-bit", [](Values& v) { v.s64 = -5; }, false},
        {"64-bit above 32 bits", [](Values& v) { v.u64 = 4 + (1ULL << 40); }, false},
        {"double", [](Values& v) { v.real = 1.25; }, false},
        {"double NaN on one side", [](Values& v) { v.real = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"8-bit text in another case", [](Values& v) { v.text8 = zul::string8_t("TEXT"); }, false},
        {"16-bit text in another case", [](Values& v) { v.text16 = zul::string16_t(u"text"); }, false},
        {"16-bit text longer", [](Values& v) { v.text16 = zul::string16_t(u"Text "); }, false},
        {"bool", [](Values& v) { v.flag = false; }, false},
        {"date and time in the high half", [](Values& v) { v.time.high ^= 1; }, false},
        {"bytes added", [](Values& v) { v.bytes.push_back(0); }, false},
        {"fixed bytes, last one", [](Values& v) { v.fixedBytes[3] = 5; }, false},
        {"variant", [](Values& v) { v.variant.code = vc::Bits64; }, false},
        {"byte range elsewhere, same bytes",
         [](Values& v) {
             // Same length and content at a different address: equality must follow the bytes and
             // not the pointers.
             v.range = {rangeBytesB, 3};
         },
         true},
        {"byte range, last byte",
         [](Values& v) {
             v.range = {rangeBytesC, 3};
         },
         false},
        {"byte range, shorter",
         [](Values& v) {
             // Starts at the same address as the other side but has length 2 against 3, so the
             // common bytes match and the length has to decide.
             v.range = {rangeBytesA, 2};
         },
         false},
        {"numbers, one more", [](Values& v) { v.numbers.push_back(4); }, false},
        {"numbers, reordered",
         [](Values& v) {
             // Turns {1, 2, 3} into {3, 2, 1}: same count and same set of numbers, so only a
             // comparison by position finds the difference.
             v.numbers[0] = 3;
             v.numbers[2] = 1;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps the traces apart, so the check on exceptions below speaks
        // for this case alone.
        ValuesHost h;
        Values a;
        // The range and the numbers are filled in before the copy is made, so b starts equal to a
        // and c.change is the only difference.
        a.range = {rangeBytesA, 3};
        for (std::uint32_t n : {1u, 2u, 3u}) a.numbers.push_back(n);
        Values b = a;
        c.change(b);
        EXPECT_EQ(h.Equal(&kValues, &a, &b), c.equal);
        EXPECT_EQ(h.Equal(&kValues, &b, &a), c.equal);
        // An ordinary difference is an answer and not a failure, so nothing may be traced at the
        // exception level.
        EXPECT_TRUE(h.Exceptions().empty());
    }
}

// Doubles are compared as numbers and not as bytes: a NaN with identical bits is unequal, while
// two zeros with different sign bits are equal.
TEST(SettingsComparisonValues, FloatingPointAndEmptyBytes) {
    ValuesHost h;
    Values a;
    Values b = a;
    a.real = std::numeric_limits<double>::quiet_NaN();
    b.real = a.real;
    EXPECT_FALSE(h.Equal(&kValues, &a, &b));
    EXPECT_FALSE(h.Equal(&kValues, &a, &a));  // not even with itself
    a.real = 0.0;
    b.real = -0.0;
    EXPECT_TRUE(h.Equal(&kValues, &a, &b));
    // Two empty byte vectors, and two empty ranges.
    EXPECT_TRUE(a.bytes.empty() && b.bytes.empty() && a.range.empty());
    // The tracer gathers the lines of all three comparisons. The last one found the structures
    // equal, so it had to pass through these leaves.
    EXPECT_TRUE(h.HasDetail(" field 'comparison_test::Values.bytes.' equal=1"));
    EXPECT_TRUE(h.HasDetail(" field 'comparison_test::Values.range.' equal=1"));
}

TEST(SettingsComparisonValues, VariantMembersFollowTheVariantRules) {
    ValuesHost h;
    Values a;
    Values b;
    // Read as a signed 32-bit number the payload is -1. Converted to unsigned 64 bits, that is all
    // ones, the value on the other side.
    a.variant.code = vc::Int32;
    a.variant.payload[0] = 0xffffffffu;
    b.variant.code = vc::UInt64;
    b.variant.payload[0] = ~std::uint64_t{0};
    EXPECT_TRUE(h.Equal(&kValues, &a, &b));
    EXPECT_TRUE(h.HasDetail(" field 'comparison_test::Values.variant.' equal=1"));
    // The payload stays as it was; the code alone now makes the two unequal, since a 64-bit value
    // does not match a number.
    b.variant.code = vc::Bits64;
    EXPECT_FALSE(h.Equal(&kValues, &a, &b));
}

// Four threads share one host and three structures that nobody changes while they run, and make
// 400 comparisons between them.
TEST(SettingsComparisonValues, ComparisonsOnSeveralThreadsAtOnce) {
    ValuesHost h;
    Values a;
    for (std::uint32_t n = 0; n < 50; ++n) a.numbers.push_back(n);
    Values b = a;
    Values c = a;
    // Only the last of 50 elements differs, so the first 49 give no hint of the difference.
    c.numbers[49] = 0;
    // The threads only count wrong answers; the count is checked once they have all finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (!h.Equal(&kValues, &a, &b)) ++wrong;
                if (h.Equal(&kValues, &a, &c)) ++wrong;
            }
        });
    }
    // The threads hold references to the locals of this test, so they must be joined before the
    // result is read and the locals go away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SettingsComparisonValues, TraceOfAContainerElementOfTheRoot) {
    ValuesHost h;
    Values a;
    for (std::uint32_t n : {10u, 20u, 30u}) a.numbers.push_back(n);
    Values b = a;
    EXPECT_TRUE(h.Equal(&kValues, &a, &b));
    // Elements are traced by zero-based index, so 2 is the third one, with the value 30.
    EXPECT_TRUE(h.HasDetail(" field 'comparison_test::Values.numbers.2.' equal=1"));
    b.numbers[2] = 31;
    EXPECT_FALSE(h.Equal(&kValues, &a, &b));
    // The earlier line for this path ended in equal=1, so this one can only come from the second
    // comparison.
    EXPECT_TRUE(h.HasDetail(" field 'comparison_test::Values.numbers.2.' equal=0"));
}

TEST(SettingsComparisonValues, ContainerCountsBelowASkippedMemberStillCount) {
    ValuesHost h;
    Switches a;
    Switches b;
    for (std::uint32_t n : {1u, 2u}) a.enabled.value.push_back(n);
    for (std::uint32_t n : {5u, 6u}) b.enabled.value.push_back(n);
    // The same count: the elements are skipped leaves.
    EXPECT_TRUE(h.Equal(&kSwitches, &a, &b));
    EXPECT_TRUE(h.HasDetail(" skip field: comparison_test::Switches.enabled.ZRPRSS_Val.1."));
    // Three elements against two: the count is compared even though the elements themselves are
    // skipped.
    b.enabled.value.push_back(7);
    EXPECT_FALSE(h.Equal(&kSwitches, &a, &b));
    // Back to two elements, so that level is the only difference left.
    b.enabled.value.resize(2);
    b.level = 1;
    EXPECT_FALSE(h.Equal(&kSwitches, &a, &b));
}

// A structure with one member that cannot be compared never equals anything, itself included:
// the failure is traced and the answer is false.
TEST(SettingsComparisonValues, MembersThatCannotBeComparedMakeStructuresUnequal) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::uint32_t flags;
        const char* traced;  // part of the exception's trace
    };
    // The first two cases fail on the type code, and the trace gives the code and the flags. The
    // other three fail a check, and the trace names zul_ser_traversal.
    const Case cases[] = {
        {"the address variant", ft::AnyStruct, 0, "id:flags = 1:0"},
        {"an unknown type code", 99, 0, "id:flags = 99:0"},
        {"a code that is never a value", vt::Unusable, 0, "zul_ser_traversal"},
        {"a number with a foreign flag", ft::Int32, 0x80, "zul_ser_traversal"},
        {"a byte vector with a foreign flag", ft::UInt8, ff::Container | 0x80, "zul_ser_traversal"},
    };
    // Lives outside the loop so that it counts the reports of all five cases together.
    host::ReportRecorder reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zul::FieldDescriptor fields[] = {Field(c.type, "value", c.flags, 0, 8), zul::kEndField};
        // Declared before the host and so destroyed after it, which keeps the registered address
        // valid for as long as the host lives.
        const zul::StructDescriptor descriptor{kSingleSerid, "comparison_test::Single", sizeof(Single), fields,
                                               nullptr};
        ValuesHost h;
        h.provider->Register(&descriptor);
        Single a;
        // Both sides are the same object, so a false answer cannot come from differing values.
        EXPECT_FALSE(h.Equal(&descriptor, &a, &a));
        EXPECT_TRUE(h.ExceptionMentions(c.traced));
    }
    // Once per place: the unknown codes share one, the three failed checks have one each.
    EXPECT_EQ(reports.CountOf("80000043"), 1u);
    EXPECT_EQ(reports.CountOf("8000004b"), 3u);
}

TEST(SettingsComparisonValues, AnExtensionWithoutAStructureIsNeverEqual) {
    // The row is flagged as an extension but its extension pointer is null.
    const zul::FieldDescriptor fields[] = {Field(ft::Int32, "odd", ff::Extension, 0, 8), zul::kEndField};
    const zul::StructDescriptor descriptor{kSingleSerid, "comparison_test::Single", sizeof(Single), fields, nullptr};
    ValuesHost h;
    h.provider->Register(&descriptor);
    Single a;
    EXPECT_FALSE(h.Equal(&descriptor, &a, &a));
    // Unlike the members in the test above, this one gives a plain false with no failure traced.
    EXPECT_TRUE(h.Exceptions().empty());
}

TEST(SettingsComparisonValues, MalformedBaseEntriesAndMissingServices) {
    {
        // A base entry whose extension names no descriptor.
        static const zul::DescriptorSlot kEmptySlot = nullptr;
        // The extension is there and points at a slot, but the slot holds null. This is a
        // different case from a row without any extension.
        static const zul::TypeExtension kNoDescriptor{2, ff::KindBase, 2, 8, 0, &kEmptySlot, 0};
        const zul::FieldDescriptor fields[] = {Field(0x7e5c0009, nullptr, ff::KindBase, 0, 0, &kNoDescriptor),
                                               Field(ft::Int32, "word", 0, 0, 4), zul::kEndField};
        const zul::StructDescriptor descriptor{kSingleSerid, "comparison_test::Single", sizeof(Single), fields,
                                               nullptr};
        ValuesHost h;
        h.provider->Register(&descriptor);
        Single a;
        EXPECT_FALSE(h.Equal(&descriptor, &a, &a));
        EXPECT_TRUE(h.ExceptionMentions("zul_ser_traversal"));
    }
    {
        // Without a tracer nothing can be traced, and nothing is compared.
        ValuesHost h;
        // The two sides are one object that would otherwise equal itself, so the false answer
        // comes from the missing service.
        h.locator->Unregister(zul::iid::ITracer);
        Values a;
        EXPECT_FALSE(h.Equal(&kValues, &a, &a));
    }
    {
        ValuesHost h;
        h.locator->Unregister(zul::iid::IMetaInfoProvider);
        Values a;
        EXPECT_FALSE(h.Equal(&kValues, &a, &a));
        // The tracer is still registered here, so the failure can be seen in the trace as well as
        // in the answer.
        EXPECT_FALSE(h.Exceptions().empty());
    }
    {
        // A descriptor lookup that fails.
        ValuesHost h;
        // Makes the lookup of the root's own descriptor fail, although it is registered.
        h.provider->FailFind(kValuesSerid, zul::eNotFound);
        Values a;
        EXPECT_FALSE(h.Equal(&kValues, &a, &a));
        EXPECT_FALSE(h.Exceptions().empty());
    }
    {
        // Structures without a descriptor or without an object.
        ValuesHost h;
        // Has neither descriptor nor object, while noObject below has a descriptor and lacks only
        // the object.
        const zul::anydescrptr_t none;
        EXPECT_FALSE(meta::helpers::AreSettingsEqual(h.sl(), none, none));
        const Lent noObject(nullptr, &kValues);
        EXPECT_FALSE(meta::helpers::AreSettingsEqual(h.sl(), *noObject, *noObject));
        EXPECT_FALSE(meta::helpers::AreSettingsEqual(nullptr, *noObject, *noObject));
    }
}

TEST(SettingsComparisonValues, AnEmptyPathIsReportedAndTheLeafStillCompared) {
    ValuesHost h;
    host::ReportRecorder reports;
    // A fresh context has an empty path. Calling the leaf comparison directly avoids the walk over
    // a structure that would have filled it.
    meta::helpers::ComparisonContext context;
    const std::uint32_t one = 1, other = 2;
    // Row 7 is the unsigned 32-bit member, so the value pointers must refer to 32-bit integers.
    const meta::helpers::ValueRef a{&kValuesFields[7], &one, 0};
    const meta::helpers::ValueRef b{&kValuesFields[7], &other, 0};
    EXPECT_FALSE(meta::helpers::CompareFieldValues(context, a, b));
    EXPECT_TRUE(meta::helpers::CompareFieldValues(context, a, a));
    // Both calls met the empty path, yet a place reports only its first failure.
    EXPECT_EQ(reports.CountOf("!fieldPath.empty()"), 1u);
}

}  // namespace
