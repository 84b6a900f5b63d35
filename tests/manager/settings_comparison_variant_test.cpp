// The rules by which two tagged values (type code 40) are equal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "host/report_recorder.h"
#include "manager/settings_value_equality.h"
#include "zul/types/basic_string.h"

namespace {

using meta::helpers::AreVariantsEqual;
using meta::helpers::VariantRecord;
namespace vc = meta::helpers::variant_code;

// Fills in the code and both payload words. What the words mean depends on the code: a number or
// an address in the first, or the begin and end of a byte range in the two together.
VariantRecord Make(std::uint32_t code, std::uint64_t first = 0, std::uint64_t second = 0) {
    VariantRecord v;
    v.code = code;
    v.payload[0] = first;
    v.payload[1] = second;
    return v;
}
// Gives the address itself as a payload word, so whatever it points to must outlive the record.
std::uint64_t Bits(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// Copies the bytes of the double, because a cast would convert its value: 1.0 has to become
// 0x3ff0000000000000 and not 1.
std::uint64_t Bits(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}
// A negative value fills all 64 bits whatever the code, so Number(vc::Int8, -1) has a payload of
// all ones. The comparison must therefore read each number at the width of its code.
VariantRecord Number(std::uint32_t code, std::int64_t value) { return Make(code, static_cast<std::uint64_t>(value)); }
VariantRecord Real(double d) { return Make(vc::Double, Bits(d)); }
// The payload is the address of the value and not the value, which the added flag bit tells the
// comparison.
VariantRecord Held(std::uint32_t code, const void* at) { return Make(code | VariantRecord::ByReference, Bits(at)); }
// The second word is the address one past the last byte, so the length is the distance between the
// two words. For n = 0 they are equal.
VariantRecord Bytes(std::uint32_t code, const unsigned char* begin, std::size_t n) {
    return Make(code, Bits(begin), Bits(begin + n));
}

// Covers the rules pair by pair. All the pointed-to values are static, so they outlive the records
// that hold their addresses.
TEST(SettingsComparisonVariants, Rules) {
    // The copies are objects of their own, so texts that compare equal do so by content and not by
    // address.
    static const zul::string8_t abc8("abc"), abc8Copy("abc"), upper8("ABC"), empty8;
    static const zul::string16_t abc16(u"abc"), abc16Copy(u"abc"), upper16(u"ABC");
    // The second array repeats the first at another address; the third differs in its last byte
    // only.
    static const unsigned char bytes[] = {1, 2, 3}, sameBytes[] = {1, 2, 3}, otherBytes[] = {1, 2, 4};
    static const std::int32_t minusOne = -1;
    // A text record holds the address of the string, so holding it by reference takes one step
    // more: the address of this pointer.
    static const zul::string8_t* abc8Pointer = &abc8;
    // Laid out like the payload of a range, with begin and end in two adjacent words, because a
    // held range is read from such a pair.
    static const unsigned char* rangeWords[] = {bytes, bytes + 3};
    // Only the addresses of these two matter. They stand for objects that are compared by
    // identity.
    static int objectA = 0, objectB = 0;
    // What a signed 32-bit -1 becomes when it is converted to unsigned 64 bits.
    constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

    struct Case {
        const char* name;
        VariantRecord a, b;
        bool equal;
    };
    // Numbers of different codes compare as C++ would compare them. Signed 32-bit -1 against
    // unsigned 32-bit max converts to 0xffffffff and is equal, but unsigned 8-bit 255 is first
    // promoted to int and stays 255, so it differs from -1. Unread values are equal whatever their
    // payload. Shared objects go by the first word, so the differing second words 1 and 2 do not
    // matter. An absent text equals an empty one.
    const Case cases[] = {
        {"both empty", Make(vc::Empty), Make(vc::Empty), true},
        {"empty and a number", Make(vc::Empty), Number(vc::Int32, 0), false},
        {"unread values", Make(vc::Unread, 1), Make(vc::Unread, 2), true},
        {"unread and empty", Make(vc::Unread), Make(vc::Empty), false},

        {"signed 32 -1, unsigned 32 max", Number(vc::Int32, -1), Number(vc::UInt32, 0xffffffff), true},
        {"signed 32 -1, unsigned 64 max", Number(vc::Int32, -1), Make(vc::UInt64, kMax64), true},
        {"signed 32 -1, unsigned 8 255", Number(vc::Int32, -1), Number(vc::UInt8, 255), false},
        {"signed 64 -1, unsigned 32 max", Number(vc::Int64, -1), Number(vc::UInt32, 0xffffffff), false},
        {"signed 8 -1, signed 16 -1", Number(vc::Int8, -1), Number(vc::Int16, -1), true},
        {"unsigned 16 max, signed 16 -1", Number(vc::UInt16, 0xffff), Number(vc::Int16, -1), false},
        {"both byte codes", Number(vc::UInt8, 5), Number(vc::Byte, 5), true},
        {"signed 16 -2, signed 32 -2", Number(vc::Int16, -2), Number(vc::Int32, -2), true},
        {"32 bits of a 64-bit value", Number(vc::UInt32, 1), Make(vc::UInt64, 1 + (1ULL << 32)), false},
        {"double 1 and byte 1", Real(1.0), Number(vc::UInt8, 1), true},
        {"double 1 and signed 64 1", Real(1.0), Number(vc::Int64, 1), true},
        {"double 1 and unsigned 64 1", Real(1.0), Make(vc::UInt64, 1), true},
        {"double -1 and signed 32 -1", Real(-1.0), Number(vc::Int32, -1), true},
        {"double 1.5 and signed 32 1", Real(1.5), Number(vc::Int32, 1), false},
        {"double NaN and itself", Real(std::numeric_limits<double>::quiet_NaN()),
         Real(std::numeric_limits<double>::quiet_NaN()), false},
        {"double 0 and -0", Real(0.0), Real(-0.0), true},

        {"64-bit values", Make(vc::Bits64, 42), Make(vc::Bits64, 42), true},
        {"64-bit values differing", Make(vc::Bits64, 42), Make(vc::Bits64, 43), false},
        {"64-bit value and a number", Make(vc::Bits64, 42), Make(vc::UInt64, 42), false},
        {"counted object, same", Make(vc::CountedObject, Bits(&objectA)), Make(vc::CountedObject, Bits(&objectA)),
         true},
        {"counted object, another", Make(vc::CountedObject, Bits(&objectA)), Make(vc::CountedObject, Bits(&objectB)),
         false},
        {"counted and shared object", Make(vc::CountedObject, Bits(&objectA)), Make(vc::SharedObject, Bits(&objectA)),
         false},
        {"shared object, same pointer", Make(vc::SharedObject, Bits(&objectA), 1),
         Make(vc::SharedObject, Bits(&objectA), 2), true},
        {"shared object, both null", Make(vc::SharedObject, 0, 1), Make(vc::SharedObject, 0, 2), true},

        {"8-bit texts", Make(vc::String8, Bits(&abc8)), Make(vc::String8, Bits(&abc8Copy)), true},
        {"8-bit texts, case", Make(vc::String8, Bits(&abc8)), Make(vc::String8, Bits(&upper8)), false},
        {"8-bit text absent and empty", Make(vc::String8, 0), Make(vc::String8, Bits(&empty8)), true},
        {"16-bit texts", Make(vc::String16, Bits(&abc16)), Make(vc::String16, Bits(&abc16Copy)), true},
        {"16-bit texts, case", Make(vc::String16, Bits(&abc16)), Make(vc::String16, Bits(&upper16)), false},
        {"8-bit and 16-bit text", Make(vc::String8, Bits(&abc8)), Make(vc::String16, Bits(&abc16)), false},

        {"range and byte vector", Bytes(vc::ByteRange, bytes, 3), Bytes(vc::ByteVector, sameBytes, 3), true},
        {"byte vectors, last byte", Bytes(vc::ByteVector, bytes, 3), Bytes(vc::ByteVector, otherBytes, 3), false},
        {"ranges, lengths", Bytes(vc::ByteRange, bytes, 3), Bytes(vc::ByteRange, bytes, 2), false},
        {"ranges, both empty", Bytes(vc::ByteRange, nullptr, 0), Bytes(vc::ByteRange, bytes, 0), true},
        {"range and texts", Bytes(vc::ByteRange, bytes, 3), Make(vc::String8, Bits(&abc8)), false},

        {"number held through a pointer", Held(vc::Int32, &minusOne), Number(vc::UInt32, 0xffffffff), true},
        {"text held through a pointer", Held(vc::String8, &abc8Pointer), Make(vc::String8, Bits(&abc8Copy)), true},
        {"range held through a pointer", Held(vc::ByteRange, rangeWords), Bytes(vc::ByteVector, sameBytes, 3), true},
    };
    host::ReportRecorder reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AreVariantsEqual(c.a, c.b), c.equal);
        // Every rule has to hold with the operands swapped, mixed codes included.
        EXPECT_EQ(AreVariantsEqual(c.b, c.a), c.equal);
    }
    // Unequal or unrelated codes are ordinary answers. Only the malformed records of the next test
    // cause a report.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(SettingsComparisonVariants, UnknownCodesAndNullHeldValuesAreReportedAndUnequal) {
    host::ReportRecorder reports;
    // An unknown code is not equal even to an identical record.
    EXPECT_FALSE(AreVariantsEqual(Make(18), Make(18)));
    // Here only the second operand is unknown, so a look at the first alone would not be enough.
    EXPECT_FALSE(AreVariantsEqual(Make(vc::Empty), Make(0x1008)));
    // The flag says that the value is behind the pointer, and the pointer is null. It must not be
    // read as the number 0, which would make the two equal.
    EXPECT_FALSE(AreVariantsEqual(Make(vc::Int32 | VariantRecord::ByReference, 0), Number(vc::Int32, 0)));
    // One place: reported the first time only.
    EXPECT_EQ(reports.CountOf("false"), 1u);
    // The total is also one, so no other check reported anything along the way.
    EXPECT_EQ(reports.Count(), 1u);
}

}  // namespace
