// The host's structure serializer in both directions: what the trace dump writes reads back
// into an equal structure.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "../meta/meta_test_support.h"
#include "meta/zul_struct_to_json.h"
#include "schema/gen/schema.h"
#include "schema/schema_table.h"

namespace {

using meta_test::Host;
using meta_test::Text;

// Texts are compared after going through Text, so two leaves are equal when their characters are,
// whatever storage each string holds. SameAny and ExpectSame both rely on this check.
bool SameLeaf(const meta_test::Leaf& a, const meta_test::Leaf& b) {
    return a.number == b.number && a.flag == b.flag && Text(a.text) == Text(b.text);
}

// Compares from the outside in: the number of rules, then each rule's state and number of paths,
// then the paths. Each size check must come before the loop it guards, because the loops take
// their bound from a and index b with it.
bool SameAppControl(const meta_test::AppControl& a, const meta_test::AppControl& b) {
    if (a.rules.size() != b.rules.size() || !(a.ids == b.ids) || !(a.certificate == b.certificate)) return false;
    for (std::size_t i = 0; i < a.rules.size(); ++i) {
        // An equal number of rules says nothing about the paths inside them, so each pair of rules
        // is checked again before the inner loop indexes b's paths.
        if (a.rules[i].state != b.rules[i].state || a.rules[i].paths.size() != b.rules[i].paths.size()) return false;
        for (std::size_t k = 0; k < a.rules[i].paths.size(); ++k)
            if (Text(a.rules[i].paths[k]) != Text(b.rules[i].paths[k])) return false;
    }
    return true;
}

// Compares two holders that carry their type at run time. The descriptor decides which cast is
// valid, so it has to be compared before get() is cast to a concrete type.
bool SameAny(const zul::any_struct_t& a, const zul::any_struct_t& b) {
    // Two empty holders are equal, and an empty one differs from a filled one. Returning here also
    // means that the casts below work on filled holders.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    // Descriptors are compared by address, so both holders must point at the same descriptor
    // object; a copy with equal contents would not match.
    if (a.descriptor() != b.descriptor()) return false;
    if (a.descriptor() == &meta_test::kLeaf)
        return SameLeaf(*static_cast<const meta_test::Leaf*>(a.get()), *static_cast<const meta_test::Leaf*>(b.get()));
    if (a.descriptor() == &meta_test::kAppControl)
        return SameAppControl(*static_cast<const meta_test::AppControl*>(a.get()),
                              *static_cast<const meta_test::AppControl*>(b.get()));
    // A type without a branch above counts as different. A test that puts another structure into
    // an any member needs its own branch here, or the comparison fails even for equal values.
    return false;
}

// Returns void because the ASSERT macros need that. A failed ASSERT leaves only this function and
// the calling test goes on, so the size checks protect the indexing here but do not stop the
// caller.
void ExpectSame(const meta_test::Holder& a, const meta_test::Holder& b) {
    EXPECT_EQ(a.signedNumber, b.signedNumber);
    EXPECT_EQ(a.big, b.big);
    EXPECT_EQ(Text(a.narrow), Text(b.narrow));
    ASSERT_EQ(a.names.size(), b.names.size());
    for (std::size_t i = 0; i < a.names.size(); ++i) EXPECT_EQ(Text(a.names[i]), Text(b.names[i]));
    EXPECT_TRUE(a.bytes == b.bytes);
    EXPECT_TRUE(a.numbers == b.numbers);
    ASSERT_EQ(a.leaves.size(), b.leaves.size());
    // The index is streamed into the message because SameLeaf returns only a bool, and the failure
    // would otherwise not say which element differs.
    for (std::size_t i = 0; i < a.leaves.size(); ++i) EXPECT_TRUE(SameLeaf(a.leaves[i], b.leaves[i])) << i;
    EXPECT_TRUE(SameLeaf(a.nested, b.nested));
    EXPECT_TRUE(SameAny(a.any, b.any));
    ASSERT_EQ(a.anys.size(), b.anys.size());
    for (std::size_t i = 0; i < a.anys.size(); ++i) EXPECT_TRUE(SameAny(a.anys[i], b.anys[i])) << i;
}

// Picks values that a careless writer or reader would damage: the ends of number ranges,
// characters that need escapes, empty elements beside filled ones, and structures created at run
// time.
void FillHolder(meta_test::Holder& h, zul::IAllocator* allocator) {
    h.signedNumber = std::numeric_limits<std::int32_t>::min();
    // This is 2^64 - 1, which a double cannot hold: it would round to 2^64. The value survives
    // only if the number is carried as an integer both ways.
    h.big = std::numeric_limits<std::uint64_t>::max();
    h.narrow = zul::string8_t("narrow \"text\"\\");
    h.names.push_back(zul::string16_t(u""));
    // U+1F600 takes two UTF-16 units but four bytes in UTF-8, so the text covers surrogate pairs
    // as well as characters of the basic plane.
    h.names.push_back(zul::string16_t(u"gr\u00fc\u00df \U0001F600 \u4e2d"));
    // Every byte value occurs once, zero included. As 256 is 85 groups of three with one byte
    // over, a base64 text of it also ends in an incomplete group.
    for (int i = 0; i < 256; ++i) h.bytes.push_back(static_cast<unsigned char>(i));
    h.numbers.push_back(0);
    h.numbers.push_back(0xffffffffu);
    // The first leaf keeps its defaults and the second is changed below, so values that slip from
    // one element to its neighbour would show.
    h.leaves.resize(2);
    h.leaves[1].number = 9;
    // A leaf's flag starts as true, so false is the value that shows the flag was really read.
    h.leaves[1].flag = false;
    h.leaves[1].text = zul::string16_t(u"second leaf, long enough for the heap");
    h.nested.number = 3;
    h.nested.text = zul::string16_t(u"nested");
    // create must run before get() is used: it makes the Leaf that the cast on the next line
    // relies on.
    h.any.create(&meta_test::kLeaf, allocator);
    static_cast<meta_test::Leaf*>(h.any.get())->text = zul::string16_t(u"held");
    h.anys.resize(3);  // the middle one stays empty
    h.anys[0].create(&meta_test::kAppControl, allocator);
    auto& control = *static_cast<meta_test::AppControl*>(h.anys[0].get());
    // The first rule is left without paths, which puts an empty vector inside a filled one.
    control.rules.resize(2);
    control.rules[1].paths.push_back(zul::string16_t(u"C:\\Program Files\\*"));
    control.ids.push_back(17);
    control.certificate.push_back(0xab);
    h.anys[2].create(&meta_test::kLeaf, allocator);
}

TEST(JsonSerializer, RoundTripOfNestedStructuresVectorsStringsAndAnyStructures) {
    Host h;
    zul::any_struct_t source(&meta_test::kHolder, h.allocator.get());
    FillHolder(*static_cast<meta_test::Holder*>(source.get()), h.allocator.get());
    const std::string json = Text(meta::helpers::ToJson(h.sl(), source));
    ASSERT_FALSE(json.empty());
    // A writer that fails adds lines to the tracer, so a count of zero shows that the dump met no
    // problem on the way.
    EXPECT_EQ(h.tracer->LineCount(), 0u);

    // The target is a fresh structure, so what ExpectSame finds in it beyond the defaults can only
    // have come from the text.
    zul::any_struct_t target(&meta_test::kHolder, h.allocator.get());
    ASSERT_EQ(h.serializer->Deserialize(json, target), zul::sOk) << json;
    ExpectSame(*static_cast<const meta_test::Holder*>(source.get()),
               *static_cast<const meta_test::Holder*>(target.get()));
    // And the copy writes the same text again.
    EXPECT_EQ(Text(meta::helpers::ToJson(h.sl(), target)), json);
}

TEST(JsonSerializer, ReadingIntoAStructureReplacesItsContainers) {
    Host h;
    zul::any_struct_t target(&meta_test::kHolder, h.allocator.get());
    auto& t = *static_cast<meta_test::Holder*>(target.get());
    // The target starts with more than the text holds: five leaves against one, and a held Leaf
    // against null. A reader that appended or merged would leave six or five leaves, or keep the
    // held structure.
    t.leaves.resize(5);
    t.any.create(&meta_test::kLeaf, h.allocator.get());
    ASSERT_EQ(h.serializer->Deserialize(std::string("{\"leaves\":[{\"number\":1}],\"any\":null,\"big\":5}"), target),
              zul::sOk);
    ASSERT_EQ(t.leaves.size(), 1u);
    EXPECT_EQ(t.leaves[0].number, 1u);
    EXPECT_TRUE(t.leaves[0].flag);  // missing keys keep the element's default
    EXPECT_TRUE(t.any.empty());
    EXPECT_EQ(t.big, 5u);
}

// Reading is all or nothing. One target serves all cases, so a change made by one of them would
// also show up in those that follow.
TEST(JsonSerializer, BadInputLeavesTheStructureAsItWas) {
    Host h;
    zul::any_struct_t target(&meta_test::kHolder, h.allocator.get());
    auto& t = *static_cast<meta_test::Holder*>(target.get());
    t.numbers.push_back(4);
    t.nested.number = 8;
    // The first case pairs a valid nested number, 1, with a fault in another member. A reader that
    // stored values as it went could leave 1 where 8 stood. 4294967296 is 2^32, one more than the
    // field can hold.
    const char* cases[] = {
        "{\"nested\":{\"number\":1},\"numbers\":[1,\"two\"]}",  // a text where a number belongs
        "{\"nested\":{\"number\":-1}}",                         // out of range for an unsigned field
        "{\"nested\":{\"number\":4294967296}}",                 // too wide for 32 bits
        "{\"bytes\":\"not base64!\"}",
        "{\"any\":{\"serid\":1234,\"value\":{}}}",  // a serid the host does not know
        "{\"nested\":",                             // cut short
        "[]",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Only failure is asked for here, not a particular code, as the cases fail for different
        // reasons.
        EXPECT_TRUE(zul::Failed(h.serializer->Deserialize(std::string(text), target)));
        ASSERT_EQ(t.numbers.size(), 1u);
        EXPECT_EQ(t.numbers[0], 4u);
        EXPECT_EQ(t.nested.number, 8u);
    }
}

// Integers of every width and signedness keep their value both ways and refuse what does not fit.
struct Integers {
    std::int8_t s8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t s16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t s32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t s64 = 0;
    std::uint64_t u64 = 0;
    // The defaulted comparison covers all eight members, so a field added to the structure is
    // compared without further work.
    friend bool operator==(const Integers&, const Integers&) = default;
};
constexpr meta_test::Operations<Integers> kIntegersOps{};
namespace ff = zul::field_flags;
namespace ft = zul::field_type;
// Signedness is carried by the kind flag and not by the type code: s8 and u8 share ft::UInt8 and
// differ in KindSigned against KindPrimitive. The last argument must match the member's size, and
// kEndField closes the table.
const zul::FieldDescriptor kIntegersFields[] = {
    meta_test::Field(ft::UInt8, "s8", ff::KindSigned, offsetof(Integers, s8), 1),
    meta_test::Field(ft::UInt8, "u8", ff::KindPrimitive, offsetof(Integers, u8), 1),
    meta_test::Field(ft::UInt16, "s16", ff::KindSigned, offsetof(Integers, s16), 2),
    meta_test::Field(ft::UInt16, "u16", ff::KindPrimitive, offsetof(Integers, u16), 2),
    meta_test::Field(ft::Int32, "s32", ff::KindSigned, offsetof(Integers, s32), 4),
    meta_test::Field(ft::Int32, "u32", ff::KindPrimitive, offsetof(Integers, u32), 4),
    meta_test::Field(ft::Int64, "s64", ff::KindSigned, offsetof(Integers, s64), 8),
    meta_test::Field(ft::Int64, "u64", ff::KindPrimitive, offsetof(Integers, u64), 8),
    zul::kEndField,
};
const zul::StructDescriptor kIntegers{0x7e5a00c1, "integers", sizeof(Integers), kIntegersFields, &kIntegersOps};

// T is deduced from the member, so each field gets the limits of its own type. For an unsigned one
// the lowest value is 0.
template <class T>
void SetExtremes(T& field, bool low) {
    field = low ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// The lowest unsigned values equal the members' initial zeros, so it is the pass with the highest
// values that shows unsigned fields are read at all.
TEST(JsonSerializer, IntegersOfEveryWidthReadBackAndRefuseWhatDoesNotFit) {
    Host h;
    for (const bool low : {true, false}) {
        SCOPED_TRACE(low ? "lowest" : "highest");
        zul::any_struct_t source(&kIntegers, h.allocator.get());
        auto& s = *static_cast<Integers*>(source.get());
        SetExtremes(s.s8, low), SetExtremes(s.u8, low), SetExtremes(s.s16, low), SetExtremes(s.u16, low);
        SetExtremes(s.s32, low), SetExtremes(s.u32, low), SetExtremes(s.s64, low), SetExtremes(s.u64, low);
        const std::string json = Text(meta::helpers::ToJson(h.sl(), source));
        ASSERT_FALSE(json.empty());
        EXPECT_NE(json.find(low ? "-128" : "127"), std::string::npos) << json;
        // The exact digits are searched for because both values lie beyond 2^53, where a double no
        // longer holds every integer and the text could come out rounded.
        EXPECT_NE(json.find(low ? "-9223372036854775808" : "18446744073709551615"), std::string::npos) << json;

        zul::any_struct_t target(&kIntegers, h.allocator.get());
        ASSERT_EQ(h.serializer->Deserialize(json, target), zul::sOk) << json;
        EXPECT_TRUE(*static_cast<const Integers*>(target.get()) == s);
    }

    // Most of these lie one step outside the range, such as 128 for s8, whose highest value is
    // 127. 9223372036854775808 is 2^63: too large for s64 though it would fit u64, so the field's
    // signedness has to decide.
    const char* refused[] = {
        "{\"s8\":-129}",    "{\"s8\":128}",    "{\"u8\":256}",  "{\"u8\":-1}",
        "{\"s16\":-32769}", "{\"s16\":32768}", "{\"u16\":65536}", "{\"s32\":2147483648}",
        "{\"s64\":9223372036854775808}",         "{\"u64\":-1}",   "{\"u16\":1.5}",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        zul::any_struct_t target(&kIntegers, h.allocator.get());
        auto& t = *static_cast<Integers*>(target.get());
        // Five differs from the initial zeros, so a target that was reset to its defaults would be
        // noticed as well as one partly written.
        t = Integers{5, 5, 5, 5, 5, 5, 5, 5};
        EXPECT_EQ(h.serializer->Deserialize(std::string(text), target), zul::eInvalidArgument);
        EXPECT_TRUE(t == (Integers{5, 5, 5, 5, 5, 5, 5, 5}));
    }
}

// A width no integer has, or a type code no primitive has, is refused both ways.
TEST(JsonSerializer, UnknownIntegerWidthsAndTypeCodesAreRefused) {
    Host h;
    struct Case {
        const char* name;
        std::uint32_t type;
        std::uint64_t size;
    };
    // Each case breaks one thing: the first two join a known type code with a wrong size, the
    // third joins a good size with a wrong code.
    const Case cases[] = {
        {"three bytes", ft::Int32, 3},
        {"sixteen bytes", ft::Int64, 16},
        {"no primitive code", 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table and the descriptor are locals of this pass. The holder that refers to them is
        // declared later and so destroyed first, an order that has to stay.
        const zul::FieldDescriptor fields[] = {
            meta_test::Field(c.type, "u32", ff::KindPrimitive, offsetof(Integers, u32), c.size),
            zul::kEndField,
        };
        const zul::StructDescriptor odd{0x7e5a00c2, "odd", sizeof(Integers), fields, &kIntegersOps};
        Integers object;
        object.u32 = 7;
        const std::string text = "{\"u32\":1}";
        EXPECT_EQ(h.serializer->Deserialize(text.data(), text.size(), &object, &odd, h.allocator.get()),
                  zul::eInvalidType);
        EXPECT_EQ(object.u32, 7u);

        // Writing fails: the dump traces a problem in place of a text.
        zul::any_struct_t source(&odd, h.allocator.get());
        // The count is taken after the read above and afresh in each pass, because one tracer
        // serves the whole test and earlier lines must not pass for this write's report.
        const std::size_t before = h.tracer->LineCount();
        meta::helpers::ToJson(h.sl(), source);
        EXPECT_GT(h.tracer->LineCount(), before);
    }
}

// Every described structure and instance of the schema, filled with values that differ from its
// defaults, reads back equal.
TEST(JsonSerializer, RoundTripOfEverySchemaStructure) {
    Host h;
    const auto& table = pex_settings_compatibility::SchemaTable();
    // Without this an empty table would skip the loop and the test would pass without having
    // checked a structure.
    ASSERT_GT(table.count, 0u);
    for (std::size_t i = 0; i < table.count; ++i) {
        const auto& entry = table.entries[i];
        SCOPED_TRACE(entry.name);
        zul::any_struct_t source(entry.descriptor, h.allocator.get());
        entry.fill(source.get(), h.allocator.get(), static_cast<std::uint32_t>(i));
        const std::string json = Text(meta::helpers::ToJson(h.sl(), source));
        ASSERT_FALSE(json.empty());
        zul::any_struct_t target(entry.descriptor, h.allocator.get());
        ASSERT_EQ(h.serializer->Deserialize(json, target), zul::sOk) << json;
        // The types are known only to the table, so each entry brings its own comparison for the
        // untyped pointers.
        EXPECT_TRUE(entry.same(source.get(), target.get())) << json;
    }
    // Checked once for all entries, outside the scoped trace, so a failure here does not name the
    // structure that caused it.
    EXPECT_EQ(h.tracer->LineCount(), 0u);
}

}  // namespace
