/*
 * Finds the descriptors of nested structures and elements, derives the range of integers a field
 * holds and turns UTF-8 into UTF-16, keeping no state between calls. Both descriptor lookups ask
 * the registry first and fall back on what the field itself carries. The result of IntegerRangeOf
 * is the input of Fits, and its isSigned decides which of its bounds count.
 */
#include "host/meta/struct_serializer_layout.h"

#include <limits>

#include "host/meta/json_text_rules.h"
#include "meta/container_accessor.h"

namespace host::serializer_layout {

namespace ft = zul::field_type;

const zul::StructDescriptor* NestedDescriptorOf(const DescriptorRegistry& registry, const zul::FieldDescriptor& field) {
    if (const zul::StructDescriptor* known = registry.Peek(field.type)) return known;
    // The slot points to a descriptor pointer, so it is tested before it is read; what it holds
    // may be null as well, and callers must expect a null result.
    if (const zul::TypeExtension* extension = field.typeExtension(); extension && extension->slot)
        return *extension->slot;
    return nullptr;
}

const zul::StructDescriptor* ElementDescriptorOf(const DescriptorRegistry& registry,
                                                 const zul::FieldDescriptor& field) {
    if (const zul::StructDescriptor* known = registry.Peek(field.type)) return known;
    // Starts as null so that a field without an accessor yields null, not an indeterminate
    // pointer.
    const zul::StructDescriptor* descriptor = nullptr;
    if (const zul::ContainerAccessor* accessor = field.containerAccessor()) accessor->GetElementDescriptor(&descriptor);
    return descriptor;
}

std::optional<IntegerRange> IntegerRangeOf(std::uint32_t type, std::uint64_t size, bool isSigned) {
    // Decided before size and isSigned are looked at, so neither affects a date-time.
    if (type == ft::DateTime) return IntegerRange{false, 0, 0, std::numeric_limits<std::uint64_t>::max()};
    // The type codes held as a plain integer of the field's size.
    if (type != ft::UInt8 && type != ft::UInt16 && type != ft::Int32 && type != ft::Int64) return std::nullopt;
    if (size != 1 && size != 2 && size != 4 && size != 8) return std::nullopt;
    const unsigned bits = static_cast<unsigned>(size * 8);
    IntegerRange range;
    range.isSigned = isSigned;
    if (isSigned) {
        // The full width has its own case because the shift and subtraction would overflow there.
        // For size 2, bits is 16: max is 32767 and min, derived from it without overflow, is
        // -32768.
        range.max = bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
        range.min = -range.max - 1;
    } else {
        // Shifting a 64-bit one by 64 is undefined, hence the separate case; size 2 gives 65535.
        range.umax = bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    }
    return range;
}

bool Fits(const IntegerRange& range, const DocumentValue& value) {
    if (range.isSigned) return value.IsInt64() && value.AsInt64() >= range.min && value.AsInt64() <= range.max;
    return value.IsUInt64() && value.AsUInt64() <= range.umax;
}

namespace {

// The length of the well-formed sequence that starts at bytes[i], or 0; cp its code point.
std::size_t SequenceAt(const unsigned char* bytes, std::size_t size, std::size_t i, char32_t& cp) {
    const std::size_t length = WellFormedUtf8Length(bytes + i, bytes + size);
    if (length == 0) return 0;
    // Indexed by sequence length, these masks keep the lead byte's payload. For E2 82 AC the lead
    // gives 2, then 0x82, then 0x20AC as each continuation byte adds six bits.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    cp = bytes[i] & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
    return length;
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = SequenceAt(bytes, text.size(), i, cp);
        // On failure out still holds the characters converted so far, so a caller must not use it.
        if (length == 0) return false;
        i += length;
        if (cp >= 0x10000) {
            // Splits the remaining 20 bits into a surrogate pair: U+1F600 leaves 0xF600, whose
            // halves 0x3D and 0x200 give D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return true;
}

}  // namespace host::serializer_layout
