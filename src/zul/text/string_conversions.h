#pragma once
// Conversions between the framework's encodings: 8-bit text of the current C-runtime locale
// into UTF-16, UTF-16 into code points, code points into UTF-8. They return result codes and
// never throw, except Cast, which turns failures into exceptions.
#include <cstddef>

#include "zul/detail/sso_string.h"
#include "zul/result.h"
#include "zul/types/basic_string.h"
#include "zul/types/range.h"

namespace zul::text {

namespace detail {
// Decodes one character of [s, e) under the current locale into cp. Returns the bytes taken, or
// 0 when the bytes do not form a whole character. A zero byte is the character 0, one byte long.
std::size_t DecodeMultiByte(const char* s, const char* e, char32_t& cp);
}  // namespace detail

// 8-bit text of the current locale into UTF-16. Returns 0; eInvalidArgument (0x80000046) for
// text that does not decode or a value above 0x10FFFF; eOutOfMemory (0x80000041) when out cannot
// grow. On failure out is left as it was.
result_t NarrowToUtf16(types::range_t<const char*> text, string16_t& out);
result_t NarrowToUtf16(types::range_t<const char*> text, zul::detail::sso_string_t<char16_t>& out);

// Copies the UTF-16 units [first, last) into out. Returns 0, or eOutOfMemory (0x80000041) when
// out cannot grow (out is then left as it was).
result_t CopyUtf16(const char16_t* first, const char16_t* last, string16_t& out);

// The next code point of [s, e) into cp; returns the units taken, 1 or 2. A high surrogate
// followed by a low one forms a pair; any other unit, a lone surrogate included, stands alone.
std::size_t DecodeUtf16(const char16_t* s, const char16_t* e, char32_t& cp);

// Writes cp as UTF-8 into out (room for 4 bytes); returns the bytes written, 1 to 4, or 0 for a
// value of 0x110000 or more. Surrogate values are encoded like any other value.
std::size_t EncodeUtf8(char32_t cp, char* out);

// A new string, without allocator, from other text.
template <class To>
To Cast(const char* text);
template <class To>
To Cast(const char16_t* text, std::size_t length);

// 8-bit text of the current locale (null = empty): zul::bad_alloc when memory runs out,
// std::bad_cast when the text does not decode.
template <>
string16_t Cast<string16_t>(const char* text);
// UTF-16 units (null = empty): zul::bad_alloc when memory runs out.
template <>
string16_t Cast<string16_t>(const char16_t* text, std::size_t length);

}  // namespace zul::text
