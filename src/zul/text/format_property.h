#pragma once
// Exception properties and their rendering as lines of key=value.
#include <cstddef>
#include <cstdint>

#include "zul/detail/fixed_string.h"
#include "zul/text/format.h"
#include "zul/typed_value.h"

namespace zul::detail {

// One named property of an exception: a key of at most 31 characters, a typed value (whose
// kind says how it prints) and a tag.
struct exception_property_t {
    fixed_string_t key;
    typed_value_t value;
    std::uint32_t tag = 0;
};
static_assert(sizeof(exception_property_t) == 96 && alignof(exception_property_t) == 8);
static_assert(offsetof(exception_property_t, value) == 32 && offsetof(exception_property_t, tag) == 88);

}  // namespace zul::detail

namespace zul::text::detail {

// key=value under the stream's spec. Signed and unsigned 32-bit values print as "0x" and 8
// hexadecimal digits (a negative value shows its two's complement), 64-bit values as "0x" and
// 16 digits, strings as their text (8-bit text as it is, 16-bit text unit by unit as long as
// each unit converts to one byte), and any other kind as "<typeid=" kind ">". A value whose
// storage cannot hold its kind prints as that last form. Returns the units written.
std::size_t write_property(format_stream_t& stream, const zul::detail::exception_property_t& entry);

// Each property after a newline, each written from a copy of the entry. No properties write
// the empty string under the stream's spec (only fill, when the width asks for it).
std::size_t write_properties(format_stream_t& stream, const zul::detail::exception_property_t* first,
                             const zul::detail::exception_property_t* last);

// The same over a contiguous container of entries (the exception's property vector).
template <class Vector>
std::size_t write_properties(format_stream_t& stream, const Vector& entries) {
    const zul::detail::exception_property_t* first = entries.data();
    return write_properties(stream, first, first + entries.size());
}

}  // namespace zul::text::detail
