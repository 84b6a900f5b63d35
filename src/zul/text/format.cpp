/*
 * Holds the writers for fill, zero-ended strings, text that changes unit width, exception
 * properties and integers sent to standard streams. The plain string writers bound the length and
 * leave the layout to write_padded, which comes back to the pad overloads here for its fill.
 * Converted text goes one unit at a time, and the first unit that does not convert ends it. A
 * property goes out as separate pieces, so a width pads pieces and not the whole line.
 */
#include "zul/text/format.h"

#include <algorithm>
#include <cstring>

#include "platform/multibyte.h"
#include "zul/text/format_property.h"
#include "zul/text/string_conversions.h"

namespace zul::text {

namespace detail {

namespace {

template <class String>
void AppendFill(String& target, std::size_t n, typename String::value_type unit) {
    // Taken before the growth, which changes the size; data() is read after it, since the storage
    // may have moved.
    const std::size_t at = target.size();
    // One growth for the whole run; the gap opened at the end is then filled.
    target.resize_extra_at(nullptr, n, at);
    std::fill_n(target.data() + at, n, unit);
}

}  // namespace

// Only the fill's 16 bits reach the conversion, so a fill of 0x10000 or more has no byte (it
// would otherwise come out as an unrelated character).
bool NarrowFill(std::uint32_t fill, char& byte) {
    if (fill == 0) {
        byte = 0;
        return true;
    }
    if (fill >= 0x10000) return false;
    char buffer[8];
    std::size_t written = 0;
    if (platform::WcrToMbS(&written, buffer, sizeof(buffer), static_cast<char16_t>(fill)) != 0) return false;
    // A fill must be exactly one byte to keep the width right: under a UTF-8 locale U+00E9 takes
    // two and is refused.
    if (written != 1) return false;
    byte = buffer[0];
    return true;
}

std::size_t pad(string8_t& target, std::size_t n, std::uint32_t fill) {
    if (n == 0) return 0;
    char byte = 0;
    // Without a byte for the fill the field stays unpadded, and returning 0 keeps the caller's
    // count right.
    if (!NarrowFill(fill, byte)) return 0;
    AppendFill(target, n, byte);
    return n;
}

std::size_t pad(string16_t& target, std::size_t n, std::uint32_t fill) {
    if (n == 0 || fill >= 0x10000) return 0;
    AppendFill(target, n, static_cast<char16_t>(fill));
    return n;
}

std::size_t pad(zul::detail::sso_string_t<char>& target, std::size_t n, std::uint32_t fill) {
    if (n == 0) return 0;
    char byte = 0;
    if (!NarrowFill(fill, byte)) return 0;
    target.resize(target.size() + n, byte);
    return n;
}

// A null text has length 0 and still gets its fill. Width 5 and precision 3 turn "abcdef" into two
// fill units and "abc", returned as 5.
std::size_t write_string(string8_t& target, const format_spec_t& spec, const char* text) {
    return write_padded(target, spec, text, BoundedLength(text, spec.precision), nullptr, 0);
}

std::size_t write_string(zul::detail::sso_string_t<char>& target, const format_spec_t& spec, const char* text) {
    return write_padded(target, spec, text, BoundedLength(text, spec.precision), nullptr, 0);
}

std::size_t write_string(string16_t& target, const format_spec_t& spec, const char16_t* text) {
    return write_padded(target, spec, text, BoundedLength(text, spec.precision), nullptr, 0);
}

std::size_t write_string(string16_t& target, const format_spec_t& spec, const char* text) {
    return write_converted(target, spec, text, BoundedLength(text, spec.precision));
}

std::size_t write_converted(string16_t& target, const format_spec_t& spec, const char* text, std::size_t length) {
    // Fixed before the conversion, so text that ends early leaves the field short: width 6, length
    // 4 and a failing third byte give 2 fill units and 2 characters, returned as 4.
    const std::size_t fill = spec.width > length ? spec.width - length : 0;
    std::size_t written = 0;
    if (spec.alignment >= 0 && fill != 0) written += pad(target, fill, spec.fill);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = 0;
        if (DecodeMultiByte(text + i, text + i + 1, cp) == 0 || cp >= 0x10000) break;
        const char16_t unit = static_cast<char16_t>(cp);
        target.append(&unit, 1);
        ++written;
    }
    if (spec.alignment < 0 && fill != 0) written += pad(target, fill, spec.fill);
    return written;
}

namespace {

using zul::detail::builtin_kind::int32;
using zul::detail::builtin_kind::int64;
using zul::detail::builtin_kind::string16;
using zul::detail::builtin_kind::string8;
using zul::detail::builtin_kind::uint32;
using zul::detail::builtin_kind::uint64;

// Does not apply the precision; callers shorten the text first through BoundedBy.
std::size_t WritePiece(format_stream_t& stream, const char* text, std::size_t length) {
    return write_padded(*stream.out, stream.spec, text, length, nullptr, 0);
}

// The storage of a value, when it is there and large enough for what its kind says.
const void* StorageFor(const zul::detail::typed_value_t& value, std::size_t bytes) {
    // The kind alone does not prove the size, so both are checked before WriteValue reads the
    // storage as that type.
    if (value.storage() == nullptr || value.type().size < bytes) return nullptr;
    return value.storage();
}

std::size_t BoundedBy(std::size_t length, std::int32_t precision) {
    return precision < 0 ? length : std::min(length, static_cast<std::size_t>(precision));
}

// 16-bit text into the small string, one unit at a time, as long as each unit converts to a
// single byte; the fill is counted against the text's (bounded) length.
std::size_t WriteNarrowed(format_stream_t& stream, const string16_t& text) {
    const format_spec_t& spec = stream.spec;
    const std::size_t length = BoundedBy(text.size(), spec.precision);
    const std::size_t fill = spec.width > length ? spec.width - length : 0;
    std::size_t written = 0;
    if (spec.alignment >= 0 && fill != 0) written += pad(*stream.out, fill, spec.fill);
    const char16_t* units = text.data();
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = 0;
        // A one-unit window: a surrogate pair is not joined.
        DecodeUtf16(units + i, units + i + 1, cp);
        char byte = 0;
        // A zero unit goes out as the byte 0 without conversion. Another unit that does not give
        // one byte ends the text, but left-aligned fill still follows.
        if (cp != 0) {
            char buffer[8];
            std::size_t bytes = 0;
            if (platform::WcrToMbS(&bytes, buffer, sizeof(buffer), static_cast<char16_t>(cp)) != 0 || bytes != 1) break;
            byte = buffer[0];
        }
        stream.out->append(&byte, 1);
        ++written;
    }
    if (spec.alignment < 0 && fill != 0) written += pad(*stream.out, fill, spec.fill);
    return written;
}

// Integers appear as fixed-width hex and strings as their text. Another kind, or storage that
// StorageFor refuses, falls through the branches to the type marker at the end.
std::size_t WriteValue(format_stream_t& stream, const zul::detail::typed_value_t& value) {
    const std::uint32_t kind = value.kind();
    if (kind == int32 || kind == uint32) {
        if (const void* storage = StorageFor(value, sizeof(std::uint32_t))) {
            std::uint32_t bits = 0;
            // Copies the raw bits, so a signed value shows its two's complement pattern: -1
            // becomes 0xffffffff.
            std::memcpy(&bits, storage, sizeof(bits));
            // A stream width is spent on "0x" alone; the digits keep their own width of 8.
            const std::size_t prefix = WritePiece(stream, "0x", 2);
            return prefix + write_unsigned(*stream.out, kHex32Spec, bits, 16, nullptr, 0);
        }
    } else if (kind == int64 || kind == uint64) {
        if (const void* storage = StorageFor(value, sizeof(std::uint64_t))) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, storage, sizeof(bits));
            const std::size_t prefix = WritePiece(stream, "0x", 2);
            return prefix + write_unsigned(*stream.out, kHex64Spec, bits, 16, nullptr, 0);
        }
    } else if (kind == string8) {
        if (const void* storage = StorageFor(value, sizeof(string8_t))) {
            const auto& text = *static_cast<const string8_t*>(storage);
            return WritePiece(stream, text.data(), BoundedBy(text.size(), stream.spec.precision));
        }
    } else if (kind == string16) {
        if (const void* storage = StorageFor(value, sizeof(string16_t))) {
            return WriteNarrowed(stream, *static_cast<const string16_t*>(storage));
        }
    }
    // The kind's number follows the stream's radix, unlike the hex values above.
    std::size_t written = WritePiece(stream, "<typeid=", 8);
    written += write_unsigned(*stream.out, stream.spec, kind, stream.spec.radix, nullptr, 0);
    written += WritePiece(stream, ">", 1);
    return written;
}

}  // namespace

// The precision cuts the key and a string value separately; "=" and integer digits are not cut.
std::size_t write_property(format_stream_t& stream, const zul::detail::exception_property_t& entry) {
    const std::size_t keyLength =
        BoundedBy(std::min(entry.key.size(), zul::detail::fixed_string_t::max_length), stream.spec.precision);
    std::size_t written = WritePiece(stream, entry.key.data(), keyLength);
    written += WritePiece(stream, "=", 1);
    written += WriteValue(stream, entry.value);
    return written;
}

std::size_t write_properties(format_stream_t& stream, const zul::detail::exception_property_t* first,
                             const zul::detail::exception_property_t* last) {
    // An empty range still writes one empty piece, so a width gives its fill even without entries.
    if (first == last) return WritePiece(stream, "", 0);
    std::size_t written = 0;
    for (const auto* entry = first; entry != last; ++entry) {
        // The break comes before each entry, so the list can follow a heading and adds no break
        // after its last line.
        written += WritePiece(stream, "\n", 1);
        const zul::detail::exception_property_t copy(*entry);
        written += write_property(stream, copy);
    }
    return written;
}

}  // namespace detail

// Uses put and write, which are unformatted output, so the stream's own width, fill and base
// settings have no effect here.
template <class CharT>
std::basic_ostream<CharT>& FormatInteger(std::basic_ostream<CharT>& stream, const formatted_integer_t& value) {
    const format_spec_t& spec = value.spec;
    const std::uint32_t radix = detail::EffectiveRadix(spec.radix);
    CharT prefix[2];
    std::size_t prefixLength = 0;
    std::uint32_t magnitude = value.value;
    // Decimal reads the value as signed. Unsigned subtraction also covers the lowest value:
    // 0x80000000 gives the magnitude 2147483648, and 0xFFFFFFFF gives 1.
    if (radix == 10 && (value.value & 0x80000000u) != 0) {
        prefix[0] = static_cast<CharT>(kPrefixSource16[2]);
        prefixLength = 1;
        magnitude = 0u - value.value;
    } else if (spec.alternate && (radix == 16 || radix == 8)) {
        prefix[0] = static_cast<CharT>(kPrefixSource16[0]);
        prefix[1] = static_cast<CharT>(kPrefixSource16[1]);
        prefixLength = radix == 16 ? 2 : 1;
    }
    // Holds the longest case, 32 bits in radix 2. Digits come out lowest first, so the buffer
    // fills from its end, and the do loop gives zero its one digit.
    CharT digits[32];
    std::size_t first = sizeof(digits) / sizeof(digits[0]);
    do {
        digits[--first] = static_cast<CharT>(kDigits16[magnitude % radix]);
        magnitude /= radix;
    } while (magnitude != 0);
    const std::size_t digitCount = sizeof(digits) / sizeof(digits[0]) - first;
    const std::size_t used = digitCount + prefixLength;
    // Take 31 in radix 16 with the alternate flag, width 8 and fill '0': "0x1f" uses 4 units, so 4
    // are filled. Right alignment gives "00000x1f", internal alignment "0x00001f".
    const std::size_t fill = spec.fill < 0x10000 && spec.width > used ? spec.width - used : 0;
    const auto putFill = [&] {
        for (std::size_t i = 0; i < fill; ++i) stream.put(static_cast<CharT>(spec.fill));
    };
    const auto putPrefix = [&] {
        if (prefixLength != 0) stream.write(prefix, static_cast<std::streamsize>(prefixLength));
    };
    if (spec.alignment > 0) putFill();
    putPrefix();
    if (spec.alignment == 0) putFill();
    stream.write(digits + first, static_cast<std::streamsize>(digitCount));
    if (spec.alignment < 0) putFill();
    return stream;
}

// The template body is in this source file, so a stream of another character type needs its own
// instantiation here to link.
template std::basic_ostream<wchar_t>& FormatInteger(std::basic_ostream<wchar_t>&, const formatted_integer_t&);
template std::basic_ostream<char16_t>& FormatInteger(std::basic_ostream<char16_t>&, const formatted_integer_t&);

}  // namespace zul::text
