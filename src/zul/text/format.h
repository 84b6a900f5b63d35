#pragma once
// The framework's text writers: numbers and strings appended to a target under a small set of
// format settings (width, radix, precision, alignment, fill, alternate form). There is no format
// string: each call site fills a format_spec_t and calls the writer for its argument. Every
// writer appends and returns the number of units it wrote, fill included.
//
// Targets: zul::string8_t, zul::string16_t and zul::detail::sso_string_t<char> (others through
// format_target). Growth follows
// the targets' own rules; exhaustion throws zul::bad_alloc from the target and what was written
// before stays there. Writers never report.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <type_traits>

#include "zul/detail/sso_string.h"
#include "zul/types/basic_string.h"

namespace zul::text {

struct format_spec_t {
    // Minimum units written for one argument, prefix included; 0 = no fill.
    std::uint32_t width = 0;
    // Radix for numbers whose radix the stream decides. Above 36 counts as 36; 0 and 1 count
    // as 10.
    std::uint32_t radix = 10;
    // For strings, the most units taken; negative = no bound.
    std::int32_t precision = -1;
    // > 0 right (fill before prefix and text), 0 internal (fill between), < 0 left (fill after).
    std::int32_t alignment = 1;
    // A code unit.
    std::uint32_t fill = ' ';
    // A number written without an explicit prefix gets "0x" in radix 16 and "0" in radix 8.
    bool alternate = false;
};
static_assert(sizeof(format_spec_t) == 24);
static_assert(offsetof(format_spec_t, radix) == 4 && offsetof(format_spec_t, precision) == 8 &&
              offsetof(format_spec_t, alignment) == 12 && offsetof(format_spec_t, fill) == 16 &&
              offsetof(format_spec_t, alternate) == 20);

// Identifiers and result codes: the call site writes "0x" first, then exactly 8 (or 16) digits.
inline constexpr format_spec_t kHex32Spec{8, 16, -1, 1, '0', false};
inline constexpr format_spec_t kHex64Spec{16, 16, -1, 1, '0', false};

inline constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
inline constexpr char16_t kDigits16[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
// "0x" is its first two units, "0" its first, "-" its last.
inline constexpr char kPrefixSource[] = "0x-";
inline constexpr char16_t kPrefixSource16[] = u"0x-";

// One integer written into a wide standard stream by FormatInteger. Precision is not used.
struct formatted_integer_t {
    std::uint32_t value;
    format_spec_t spec;
};

// Writes the value into the stream: in radix 10 a value with its sign bit set is negative
// ("-" and the magnitude); otherwise, with the alternate flag, "0x" in radix 16 and "0" in
// radix 8. Fill as write_padded does; a fill of 0x10000 or more writes no fill.
template <class CharT>
std::basic_ostream<CharT>& FormatInteger(std::basic_ostream<CharT>& stream, const formatted_integer_t& value);
extern template std::basic_ostream<wchar_t>& FormatInteger(std::basic_ostream<wchar_t>&, const formatted_integer_t&);
extern template std::basic_ostream<char16_t>& FormatInteger(std::basic_ostream<char16_t>&, const formatted_integer_t&);

template <class CharT>
std::basic_ostream<CharT>& operator<<(std::basic_ostream<CharT>& stream, const formatted_integer_t& value) {
    return FormatInteger(stream, value);
}

namespace detail {

// A stream of pieces into a small string, every piece under the stream's spec.
struct format_stream_t {
    zul::detail::sso_string_t<char>* out;
    format_spec_t spec;
};

// The radix actually used: at most 36; 0 and 1 would never end, so they count as 10.
constexpr std::uint32_t EffectiveRadix(std::uint32_t radix) noexcept {
    return radix > 36 ? 36 : (radix < 2 ? 10 : radix);
}

// Appends n fill units. A 16-bit target takes a fill below 0x10000 as it is. An 8-bit target
// takes 0 as the byte 0 and converts any other fill with the C runtime under the current
// locale; when that gives anything but exactly one byte (or the fill is 0x10000 or more)
// nothing is written. Returns the units written.
std::size_t pad(string8_t& target, std::size_t n, std::uint32_t fill);
std::size_t pad(string16_t& target, std::size_t n, std::uint32_t fill);
std::size_t pad(zul::detail::sso_string_t<char>& target, std::size_t n, std::uint32_t fill);

// The single byte that stands for fill in 8-bit text, as the 8-bit pads convert it; false when
// there is none. For further 8-bit targets.
bool NarrowFill(std::uint32_t fill, char& byte);

// What the writers need of a target: its unit, appending units, appending fill. Another target
// (a stream that lends its own storage) joins by specialising this.
template <class Target>
struct format_target;

template <class String>
struct string_format_target {
    using unit = typename String::value_type;
    static void append(String& target, const unit* units, std::size_t n) {
        if (n != 0) target.append(units, n);
    }
    static std::size_t pad(String& target, std::size_t n, std::uint32_t fill) { return detail::pad(target, n, fill); }
};
template <>
struct format_target<string8_t> : string_format_target<string8_t> {};
template <>
struct format_target<string16_t> : string_format_target<string16_t> {};
template <>
struct format_target<zul::detail::sso_string_t<char>> : string_format_target<zul::detail::sso_string_t<char>> {};

template <class Target>
using target_unit_t = typename format_target<Target>::unit;

// Prefix and text, filled up to the format's width in the format's alignment.
template <class Target>
std::size_t write_padded(Target& target, const format_spec_t& spec, const target_unit_t<Target>* text,
                         std::size_t length, const target_unit_t<Target>* prefix, std::size_t prefixLength) {
    const std::size_t used = length + prefixLength;
    const std::size_t fill = spec.width > used ? spec.width - used : 0;
    std::size_t written = 0;
    using traits = format_target<Target>;
    if (spec.alignment > 0 && fill != 0) written += traits::pad(target, fill, spec.fill);
    if (prefixLength != 0) {
        traits::append(target, prefix, prefixLength);
        written += prefixLength;
    }
    if (spec.alignment == 0 && fill != 0) written += traits::pad(target, fill, spec.fill);
    traits::append(target, text, length);
    written += length;
    if (spec.alignment < 0 && fill != 0) written += traits::pad(target, fill, spec.fill);
    return written;
}

// Units up to the terminator, never more than a non-negative precision; a null text has none.
template <class Unit>
std::size_t BoundedLength(const Unit* text, std::int32_t precision) noexcept {
    if (text == nullptr) return 0;
    const std::size_t bound = precision < 0 ? SIZE_MAX : static_cast<std::size_t>(precision);
    std::size_t n = 0;
    while (n < bound && text[n] != Unit()) ++n;
    return n;
}

// A zero-ended string, bounded by the precision, without prefix.
std::size_t write_string(string8_t& target, const format_spec_t& spec, const char* text);
std::size_t write_string(zul::detail::sso_string_t<char>& target, const format_spec_t& spec, const char* text);
std::size_t write_string(string16_t& target, const format_spec_t& spec, const char16_t* text);
// 8-bit text into a 16-bit target, through write_converted.
std::size_t write_string(string16_t& target, const format_spec_t& spec, const char* text);

// 8-bit text converted byte by byte (each byte alone, under the current locale) into 16-bit
// units and filled as write_padded does (the width is counted against the given length). A
// byte that does not decode alone, or decodes to 0x10000 or more, ends the text. Returns the
// bytes taken plus the fill written.
std::size_t write_converted(string16_t& target, const format_spec_t& spec, const char* text, std::size_t length);

// An unsigned number in radix (above 36 counts as 36). Without a prefix of the caller's, the
// spec's alternate flag gives "0x" in radix 16 and "0" in radix 8. Zero is the digit "0".
template <class Target, class Value>
std::size_t write_unsigned(Target& target, const format_spec_t& spec, Value value, std::uint32_t radix,
                           const target_unit_t<Target>* prefix, std::size_t prefixLength) {
    static_assert(std::is_unsigned_v<Value> && sizeof(Value) <= 8);
    using Unit = target_unit_t<Target>;
    const std::uint32_t base = EffectiveRadix(radix);
    const Unit* digits = nullptr;
    const Unit* source = nullptr;
    if constexpr (sizeof(Unit) == 1) {
        digits = kDigits;
        source = kPrefixSource;
    } else {
        digits = kDigits16;
        source = kPrefixSource16;
    }
    if (prefixLength == 0 && spec.alternate) {
        if (base == 16) {
            prefix = source;
            prefixLength = 2;
        } else if (base == 8) {
            prefix = source;
            prefixLength = 1;
        }
    }
    // Room for the longest value in radix 2.
    Unit buffer[64];
    std::size_t first = sizeof(buffer) / sizeof(buffer[0]);
    do {
        buffer[--first] = digits[value % base];
        value = static_cast<Value>(value / base);
    } while (value != 0);
    return write_padded(target, spec, buffer + first, sizeof(buffer) / sizeof(buffer[0]) - first, prefix,
                        prefixLength);
}

}  // namespace detail

}  // namespace zul::text
