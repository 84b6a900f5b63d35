#pragma once
// Equality of one value leaf of a settings structure, by the type code of its field record: the
// value dispatch hands each of the two values, in place and by its native type, to a visitor
// that records the first and compares the second with it. Nothing is copied but two pointers.
#include <cstddef>
#include <cstdint>

#include "meta/descriptors.h"

namespace meta::helpers {

// Flag bits of the field records that only the value walk reads.
namespace value_flags {
// A container of fixed size (no accessor of the growable kind; for bytes, an array in place).
inline constexpr std::uint32_t FixedContainer = 0x4000;
}  // namespace value_flags

// Type codes of values beyond those of the schema's own fields.
namespace value_type {
inline constexpr std::uint32_t Unusable = 6;  // a code no value is ever read as
inline constexpr std::uint32_t Char8 = 7;
inline constexpr std::uint32_t Char16 = 8;
inline constexpr std::uint32_t Double = 32;
inline constexpr std::uint32_t Variant = 40;
inline constexpr std::uint32_t ByteRange = 41;
}  // namespace value_type

// One value: the record that describes it, where it is and the flags that apply (a member's own
// flags, or for a container element the member's without the container bits).
struct ValueRef {
    const zul::FieldDescriptor* field = nullptr;
    const void* address = nullptr;
    std::uint32_t flags = 0;
};

// A tagged value as laid out in a field of type code 40: a 32-bit alternative code, then the
// payload (an 8-byte value, or a begin and an end pointer for ranges and byte vectors). The code
// with ByReference added holds the same alternative through a pointer in the payload.
struct VariantRecord {
    static constexpr std::uint32_t ByReference = 0x4000;

    std::uint32_t code = 0;
    std::uint32_t reserved = 0;
    std::uint64_t payload[2] = {0, 0};
};
static_assert(sizeof(VariantRecord) == 24);
static_assert(offsetof(VariantRecord, payload) == 8);

// Alternative codes of VariantRecord.
namespace variant_code {
inline constexpr std::uint32_t Empty = 0;
inline constexpr std::uint32_t Unread = 1;  // a value the comparison does not look into
inline constexpr std::uint32_t UInt8 = 2;
inline constexpr std::uint32_t Int8 = 3;
inline constexpr std::uint32_t Int16 = 4;
inline constexpr std::uint32_t Int32 = 5;
inline constexpr std::uint32_t Int64 = 6;
inline constexpr std::uint32_t Byte = 7;  // 8-bit unsigned as well
inline constexpr std::uint32_t UInt16 = 8;
inline constexpr std::uint32_t UInt32 = 9;
inline constexpr std::uint32_t UInt64 = 10;
inline constexpr std::uint32_t Double = 11;
inline constexpr std::uint32_t Bits64 = 12;
inline constexpr std::uint32_t CountedObject = 13;   // payload: the object pointer
inline constexpr std::uint32_t String8 = 14;         // payload: a pointer to a zul::string8_t (null: empty)
inline constexpr std::uint32_t String16 = 15;        // payload: a pointer to a zul::string16_t (null: empty)
inline constexpr std::uint32_t ByteRange = 16;       // payload: begin, end
inline constexpr std::uint32_t SharedObject = 17;    // payload: the object pointer, then its control
inline constexpr std::uint32_t ByteVector = 0x1007;  // payload: begin, end
}  // namespace variant_code

// Whether two variants hold the same value: numbers by value across their widths, texts and
// bytes by their contents, the rest as the alternatives' own rules say. A code that is no known
// alternative (on either side) is reported once ("false") and never equal; so is a held-through
// pointer that is null.
bool AreVariantsEqual(const VariantRecord& a, const VariantRecord& b);

// What the visitor keeps between its two calls.
struct ValueComparisonState {
    bool equal = false;
    const void* first = nullptr;
    const void* firstType = nullptr;  // identity of the first value's native type
    // Byte views are made on the fly; the first one is kept here rather than by address.
    const unsigned char* firstBegin = nullptr;
    const unsigned char* firstEnd = nullptr;
};

// Bytes that the dispatch shows without an object of their own (a fixed array in place).
struct ByteView {
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
};

class ValueEqualityVisitor {
public:
    explicit ValueEqualityVisitor(ValueComparisonState& state) : m_state(state) {}

    // First call: remember the value; second call: compare with it. Values of different native
    // types are never equal. Instantiated for the native types of VisitValue only.
    template <class T>
    void operator()(const T& value);

private:
    template <class T>
    static const void* TypeTag() {
        static constexpr char tag = 0;
        return &tag;
    }

    ValueComparisonState& m_state;
};

// Hands the value to the visitor by the type code of its record. Throws
// zul::CheckFailedException for a value of code 6 and for flags that the code does not allow,
// and zul::CheckResultFailedException 0x80000043 for a code it does not know.
void VisitValue(const ValueRef& value, ValueEqualityVisitor& visitor);

}  // namespace meta::helpers
