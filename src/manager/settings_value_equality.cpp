/*
 * Decides whether two value leaves are equal. VisitValue reads the type code and flags and passes
 * the value in place to the visitor; it has to be run twice with the same visitor, once for each
 * value, and the answer is then in the shared ValueComparisonState. The second call picks the
 * Equal overload for the native type, which goes on to AreVariantsEqual for tagged values. The
 * first value must stay alive and unchanged until the second call, since it is remembered by
 * address.
 */
#include "manager/settings_value_equality.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "meta/zul_ser_traversal.h"
#include "zul/checks.h"
#include "zul/datetime.h"
#include "zul/exceptions.h"
#include "zul/result.h"
#include "zul/types/basic_string.h"
#include "zul/types/range.h"
#include "zul/types/vector.h"

namespace meta::helpers {

namespace {

namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// Places of the failed checks of the value walk.
constexpr std::int32_t kUnusableTypeLine = 702;
constexpr std::int32_t kValueFlagsLine = 706;
constexpr std::int32_t kBlobFlagsLine = 714;
constexpr std::int32_t kUnknownTypeLine = 760;

// One gate for both refusals in AreVariantsEqual, an unknown code and a null held-through pointer,
// so the two together are reported once.
ZUL_SHARED_GATE(UnknownVariantGate)

bool SameBytes(const unsigned char* aBegin, const unsigned char* aEnd, const unsigned char* bBegin,
               const unsigned char* bEnd) {
    const auto length = static_cast<std::size_t>(aEnd - aBegin);
    if (length != static_cast<std::size_t>(bEnd - bBegin)) return false;
    // memcmp must not be given null pointers even for zero bytes, so length 0 is answered without
    // calling it.
    return length == 0 || std::memcmp(aBegin, bBegin, length) == 0;
}

// The equality of each native type the dispatch hands over.
template <class T>
bool Equal(const T& a, const T& b) {
    // For double this is the language's comparison: 0.0 equals -0.0, and a NaN differs even from
    // itself.
    return a == b;
}
template <>
bool Equal(const bool& a, const bool& b) {
    // The stored byte decides, whatever it holds; it is never loaded as a bool.
    return *reinterpret_cast<const unsigned char*>(&a) == *reinterpret_cast<const unsigned char*>(&b);
}
template <>
bool Equal(const zul::string8_t& a, const zul::string8_t& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    return SameBytes(pa, pa + a.size(), pb, pb + b.size());
}
template <>
bool Equal(const zul::string16_t& a, const zul::string16_t& b) {
    if (a.size() != b.size()) return false;
    return a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}
template <>
bool Equal(const zul::blob_t& a, const zul::blob_t& b) {
    return SameBytes(a.begin(), a.end(), b.begin(), b.end());
}
template <>
bool Equal(const zul::types::range_t<std::uint8_t*>& a, const zul::types::range_t<std::uint8_t*>& b) {
    return SameBytes(a.begin(), a.end(), b.begin(), b.end());
}
template <>
bool Equal(const VariantRecord& a, const VariantRecord& b) {
    return AreVariantsEqual(a, b);
}

// Every flag but the signed one is refused, as for all codes without rules of their own.
void CheckOnlySignedFlag(std::uint32_t flags) {
    ZUL_CHECK_AT(kTraversalSource, kValueFlagsLine, (flags & ~ff::Signed) == 0);
}

template <class T>
const T& At(const ValueRef& value) {
    return *static_cast<const T*>(value.address);
}

// A plain number of code's width, signed or unsigned by the flags.
template <class S, class U>
void VisitNumber(const ValueRef& value, ValueEqualityVisitor& visitor) {
    CheckOnlySignedFlag(value.flags);
    // The flag picks the native type, so a signed field and an unsigned one of the same width
    // carry different type tags and are never equal, even when their bytes match.
    if (value.flags & ff::Signed)
        visitor(At<S>(value));
    else
        visitor(At<U>(value));
}

// ---- variants ----

enum class VariantClass { Unknown, Empty, Unread, Number, Bits64, CountedObject, String8, String16, Bytes, Shared };

struct NumberShape {
    bool isDouble;
    bool isSigned;
    std::uint32_t bits;
};

// Groups the codes into classes whose members can be compared with each other. The ByReference bit
// is masked off first, so 0x4002 counts as 2, a Number; ByteVector, 0x1007, does not have that bit
// and passes unchanged.
VariantClass ClassOf(std::uint32_t code) {
    namespace vc = variant_code;
    switch (code & ~VariantRecord::ByReference) {
        case vc::Empty:
            return VariantClass::Empty;
        case vc::Unread:
            return VariantClass::Unread;
        case vc::UInt8:
        case vc::Int8:
        case vc::Int16:
        case vc::Int32:
        case vc::Int64:
        case vc::Byte:
        case vc::UInt16:
        case vc::UInt32:
        case vc::UInt64:
        case vc::Double:
            return VariantClass::Number;
        case vc::Bits64:
            return VariantClass::Bits64;
        case vc::CountedObject:
            return VariantClass::CountedObject;
        case vc::String8:
            return VariantClass::String8;
        case vc::String16:
            return VariantClass::String16;
        case vc::ByteRange:
        case vc::ByteVector:
            return VariantClass::Bytes;
        case vc::SharedObject:
            return VariantClass::Shared;
        default:
            return VariantClass::Unknown;
    }
}

// Meaningful only for codes of class Number: the default would describe a code of another class as
// an unsigned byte too.
NumberShape ShapeOf(std::uint32_t code) {
    namespace vc = variant_code;
    switch (code & ~VariantRecord::ByReference) {
        case vc::Int8:
            return {false, true, 8};
        case vc::Int16:
            return {false, true, 16};
        case vc::Int32:
            return {false, true, 32};
        case vc::Int64:
            return {false, true, 64};
        case vc::UInt16:
            return {false, false, 16};
        case vc::UInt32:
            return {false, false, 32};
        case vc::UInt64:
            return {false, false, 64};
        case vc::Double:
            return {true, false, 64};
        default:
            return {false, false, 8};  // UInt8, Byte
    }
}

// Where the held value lies: in the payload, or where the payload points. Null for a pointer
// that holds nothing, which cannot be read.
const unsigned char* HeldAt(const VariantRecord& v) {
    // For code 5 the answer is the address of the payload itself; for 0x4005 the payload begins
    // with a pointer, and that pointer is the answer.
    const auto* payload = reinterpret_cast<const unsigned char*>(v.payload);
    if (!(v.code & VariantRecord::ByReference)) return payload;
    const unsigned char* target = nullptr;
    std::memcpy(&target, payload, sizeof target);
    return target;
}

template <class T>
T Read(const unsigned char* at) {
    T value;
    // Copied bytewise because the address comes from an untyped payload or pointer; a direct load
    // through a cast pointer would need the right alignment and type.
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The number widened to 64 bits: a signed value with its sign, an unsigned one with zeros.
std::uint64_t Widened(const unsigned char* at, const NumberShape& shape) {
    switch (shape.bits) {
        case 8:
            return shape.isSigned ? static_cast<std::uint64_t>(std::int64_t{Read<std::int8_t>(at)})
                                  : std::uint64_t{Read<std::uint8_t>(at)};
        case 16:
            return shape.isSigned ? static_cast<std::uint64_t>(std::int64_t{Read<std::int16_t>(at)})
                                  : std::uint64_t{Read<std::uint16_t>(at)};
        case 32:
            return shape.isSigned ? static_cast<std::uint64_t>(std::int64_t{Read<std::int32_t>(at)})
                                  : std::uint64_t{Read<std::uint32_t>(at)};
        // Already 64 bits wide, so there is no sign to extend. A double does not get here:
        // NumbersEqual sends it to AsDouble, which reads it directly.
        default:
            return Read<std::uint64_t>(at);
    }
}

double AsDouble(const unsigned char* at, const NumberShape& shape) {
    if (shape.isDouble) return Read<double>(at);
    const std::uint64_t bits = Widened(at, shape);
    // The signed cast matters: Int8 -1 is widened to 0xffffffffffffffff, which would become about
    // 1.8e19 rather than -1.0 if converted as unsigned.
    return shape.isSigned ? static_cast<double>(static_cast<std::int64_t>(bits)) : static_cast<double>(bits);
}

bool NumbersEqual(const unsigned char* a, std::uint32_t aCode, const unsigned char* b, std::uint32_t bCode) {
    const NumberShape sa = ShapeOf(aCode);
    const NumberShape sb = ShapeOf(bCode);
    // One double makes both sides doubles. Integers beyond 2^53 may be rounded on the way, so
    // Int64 9007199254740993 equals a Double of 9007199254740992.
    if (sa.isDouble || sb.isDouble) return AsDouble(a, sa) == AsDouble(b, sb);
    // Both widened to the wider width and to at least 32 bits; the patterns at that width decide.
    const std::uint32_t width = std::max({sa.bits, sb.bits, 32u});
    // Width 64 is split off because shifting a 64-bit value by 64 is undefined; for width 32 the
    // mask is 0xffffffff.
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    // Bit patterns are compared, not signed values. Int8 -1 equals UInt32 0xffffffff at width 32,
    // but differs from UInt8 255 (0xffffffff against 0xff) and from UInt64 0xffffffff, because at
    // width 64 it has all 64 bits set.
    return (Widened(a, sa) & mask) == (Widened(b, sb) & mask);
}

// a and b each point at a begin pointer followed directly by an end pointer, the layout that
// ByteRange and ByteVector share, so one can be compared with the other.
bool HeldBytesEqual(const unsigned char* a, const unsigned char* b) {
    const auto* aBegin = Read<const unsigned char*>(a);
    const auto* aEnd = Read<const unsigned char*>(a + sizeof(void*));
    const auto* bBegin = Read<const unsigned char*>(b);
    const auto* bEnd = Read<const unsigned char*>(b + sizeof(void*));
    // A range that ends before it begins holds nothing that can be read.
    if (aEnd < aBegin || bEnd < bBegin) return false;
    return SameBytes(aBegin, aEnd, bBegin, bEnd);
}

template <class S>
bool HeldStringsEqual(const unsigned char* a, const unsigned char* b) {
    const S* sa = Read<const S*>(a);
    const S* sb = Read<const S*>(b);
    static const S kEmpty;
    // A null string pointer counts as an empty text, so it equals another null and also a string
    // of size 0.
    return Equal(sa != nullptr ? *sa : kEmpty, sb != nullptr ? *sb : kEmpty);
}

}  // namespace

bool AreVariantsEqual(const VariantRecord& a, const VariantRecord& b) {
    const VariantClass ca = ClassOf(a.code);
    const VariantClass cb = ClassOf(b.code);
    if (ca == VariantClass::Unknown || cb == VariantClass::Unknown) {
        ZUL_ASSERT_SHARED(UnknownVariantGate(), false, "false");
        return false;
    }
    // Classes are compared, not codes: Int8 and UInt64 go on together, as do ByteRange and
    // ByteVector, while String8 against String16 or UInt64 against Bits64 ends here as unequal,
    // whatever they hold.
    if (ca != cb) return false;
    // Answered before HeldAt, so the payload is not touched; two Unread values count as equal even
    // if their contents differ.
    if (ca == VariantClass::Empty || ca == VariantClass::Unread) return true;

    const unsigned char* ha = HeldAt(a);
    const unsigned char* hb = HeldAt(b);
    if (ha == nullptr || hb == nullptr) {
        // Held through a pointer that points nowhere: refused rather than read.
        ZUL_ASSERT_SHARED(UnknownVariantGate(), false, "false");
        return false;
    }
    switch (ca) {
        case VariantClass::Number:
            return NumbersEqual(ha, a.code, hb, b.code);
        case VariantClass::Bits64:
            return Read<std::uint64_t>(ha) == Read<std::uint64_t>(hb);
        case VariantClass::CountedObject:
        case VariantClass::Shared:
            // Identity, not content: two separate objects with the same contents are unequal. For
            // a SharedObject only the object pointer counts; the control pointer after it is not
            // read.
            return Read<const void*>(ha) == Read<const void*>(hb);
        case VariantClass::String8:
            return HeldStringsEqual<zul::string8_t>(ha, hb);
        case VariantClass::String16:
            return HeldStringsEqual<zul::string16_t>(ha, hb);
        case VariantClass::Bytes:
            return HeldBytesEqual(ha, hb);
        default:
            return false;
    }
}

template <class T>
void ValueEqualityVisitor::operator()(const T& value) {
    // A null firstType marks the first call. The state is not reset after the second, so a new
    // pair of values needs a fresh one.
    if (m_state.firstType == nullptr) {
        m_state.first = &value;
        m_state.firstType = TypeTag<T>();
        if constexpr (std::is_same_v<T, ByteView>) {
            // The view is a temporary of VisitValue and is gone by the second call, so its two
            // pointers are kept; the bytes they point at lie in the structure.
            m_state.firstBegin = value.begin;
            m_state.firstEnd = value.end;
        }
        return;
    }
    if (m_state.firstType != TypeTag<T>()) return;
    if constexpr (std::is_same_v<T, ByteView>)
        m_state.equal = SameBytes(m_state.firstBegin, m_state.firstEnd, value.begin, value.end);
    else
        m_state.equal = Equal(*static_cast<const T*>(m_state.first), value);
}

void VisitValue(const ValueRef& value, ValueEqualityVisitor& visitor) {
    const std::uint32_t flags = value.flags;
    // The record gives the type, but the flags come from value.flags, because for a container
    // element they lack the container bits of the member's own flags.
    switch (value.field->type) {
        case value_type::Unusable:
            ZUL_CHECK_AT(kTraversalSource, kUnusableTypeLine, false);
            return;
        case value_type::Char8:
            CheckOnlySignedFlag(flags);
            visitor(At<char>(value));
            return;
        case value_type::Char16:
            CheckOnlySignedFlag(flags);
            visitor(At<char16_t>(value));
            return;
        case ft::UInt8:
            if (flags & ff::Container) {
                ZUL_CHECK_AT(kTraversalSource, kBlobFlagsLine, (flags & ~ff::Signed) == ff::Container);
                visitor(At<zul::blob_t>(value));
            } else if (flags & value_flags::FixedContainer) {
                const auto* begin = static_cast<const unsigned char*>(value.address);
                // The record's size gives the array's length in bytes, as an array in place keeps
                // no length of its own.
                visitor(ByteView{begin, begin + value.field->size});
            } else {
                VisitNumber<signed char, unsigned char>(value, visitor);
            }
            return;
        case ft::UInt16:
            VisitNumber<std::int16_t, std::uint16_t>(value, visitor);
            return;
        case ft::Int32:
            VisitNumber<std::int32_t, std::uint32_t>(value, visitor);
            return;
        case ft::Int64:
            VisitNumber<std::int64_t, std::uint64_t>(value, visitor);
            return;
        case value_type::Double:
            CheckOnlySignedFlag(flags);
            visitor(At<double>(value));
            return;
        case ft::String8:
            CheckOnlySignedFlag(flags);
            visitor(At<zul::string8_t>(value));
            return;
        case ft::Bool:
            CheckOnlySignedFlag(flags);
            visitor(At<bool>(value));
            return;
        case ft::DateTime:
            CheckOnlySignedFlag(flags);
            visitor(At<zul::datetime_t>(value));
            return;
        case value_type::Variant:
            CheckOnlySignedFlag(flags);
            visitor(At<VariantRecord>(value));
            return;
        case value_type::ByteRange:
            CheckOnlySignedFlag(flags);
            visitor(At<zul::types::range_t<std::uint8_t*>>(value));
            return;
        case ft::String16:
            CheckOnlySignedFlag(flags);
            visitor(At<zul::string16_t>(value));
            return;
        default:
            ZUL_CHECK_RESULT_AT(kTraversalSource, kUnknownTypeLine, zul::eNotImplemented)
                << "id:flags = " << value.field->type << ":" << flags;
    }
}

}  // namespace meta::helpers
