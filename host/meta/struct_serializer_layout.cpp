#include "host/meta/struct_serializer_layout.h"

#include <limits>

#include "meta/container_accessor.h"

namespace host::serializer_layout {

namespace ft = zul::field_type;

const zul::StructDescriptor* NestedDescriptorOf(const DescriptorRegistry& registry, const zul::FieldDescriptor& field) {
    if (const zul::StructDescriptor* known = registry.Peek(field.type)) return known;
    if (const zul::TypeExtension* extension = field.typeExtension(); extension && extension->slot)
        return *extension->slot;
    return nullptr;
}

const zul::StructDescriptor* ElementDescriptorOf(const DescriptorRegistry& registry,
                                                 const zul::FieldDescriptor& field) {
    if (const zul::StructDescriptor* known = registry.Peek(field.type)) return known;
    const zul::StructDescriptor* descriptor = nullptr;
    if (const zul::ContainerAccessor* accessor = field.containerAccessor()) accessor->GetElementDescriptor(&descriptor);
    return descriptor;
}

std::optional<IntegerRange> IntegerRangeOf(std::uint32_t type, std::uint64_t size, bool isSigned) {
    if (type == ft::DateTime) return IntegerRange{false, 0, 0, std::numeric_limits<std::uint64_t>::max()};
    // The type codes held as a plain integer of the field's size.
    if (type != ft::UInt8 && type != ft::UInt16 && type != ft::Int32 && type != ft::Int64) return std::nullopt;
    if (size != 1 && size != 2 && size != 4 && size != 8) return std::nullopt;
    const unsigned bits = static_cast<unsigned>(size * 8);
    IntegerRange range;
    range.isSigned = isSigned;
    if (isSigned) {
        range.max = bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
        range.min = -range.max - 1;
    } else {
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
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t extra = 0;
    // The range the first continuation byte must lie in; the others are 80..BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // below: overlong
        if (lead == 0xED) high = 0x9F;  // above: a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // below: overlong
        if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
    } else {
        return 0;  // a continuation byte, C0, C1 or F5..FF
    }
    if (size - i <= extra) return 0;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char next = bytes[i + k];
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    return extra + 1;
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = SequenceAt(bytes, text.size(), i, cp);
        if (length == 0) return false;
        i += length;
        if (cp >= 0x10000) {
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
