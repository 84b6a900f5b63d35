#pragma once
// Helpers of the string tests: the raw fields of a string and texts of a known pattern.
#include <cstdint>
#include <cstring>
#include <string>

#include "zul/types/basic_string.h"

namespace string_test {

struct RawString {
    std::uintptr_t data;
    std::uint64_t size;
    std::uint64_t capacity;
    std::uintptr_t allocator;
};

// Reads the fields at their fixed offsets, as the host would.
template <class S>
RawString RawFields(const S& s) {
    unsigned char bytes[48];
    std::memcpy(bytes, static_cast<const void*>(&s), sizeof bytes);
    RawString r;
    std::memcpy(&r.data, bytes + 0, 8);
    std::memcpy(&r.size, bytes + 8, 8);
    std::memcpy(&r.capacity, bytes + 16, 8);
    std::memcpy(&r.allocator, bytes + 24, 8);
    return r;
}

template <class S>
std::uintptr_t InlineAddress(const S& s) {
    return reinterpret_cast<std::uintptr_t>(&s) + 32;
}

template <class S>
bool IsInline(const S& s) {
    return RawFields(s).data == InlineAddress(s);
}

// n units "abc...zabc..." of the unit type T.
template <class T>
std::basic_string<T> Pattern(std::size_t n, char first = 'a') {
    std::basic_string<T> text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<T>(first + static_cast<char>(i % 26)));
    return text;
}

template <class T>
std::basic_string<T> Text(const zul::types::basic_string_t<T>& s) {
    return std::basic_string<T>(s.data(), s.size());
}

template <class T>
std::basic_string<T> Widen(const char* narrow) {
    std::basic_string<T> text;
    for (const char* p = narrow; *p; ++p) text.push_back(static_cast<T>(static_cast<unsigned char>(*p)));
    return text;
}

// Terminated where the size says.
template <class T>
bool Terminated(const zul::types::basic_string_t<T>& s) {
    return s.data()[s.size()] == T();
}

}  // namespace string_test
