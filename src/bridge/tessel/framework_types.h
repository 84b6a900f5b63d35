#pragma once
// The newer framework's value types that the older framework's records embed: byte vectors,
// 16-bit strings and any-pointers.
//
// TRANSITIONAL: until the framework's own headers land on main, layout-exact local forms stand
// in for them here (empty by default, deep copies). They are replaced by the framework's types
// as soon as those headers exist; nothing outside this header depends on the difference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if __has_include("zul/types/vector.h")
#include "zul/types/vector.h"
#define TS_HAVE_ZUL_BLOB 1
#endif
#if __has_include("zul/types/basic_string.h")
#include "zul/types/basic_string.h"
#define TS_HAVE_ZUL_STRING 1
#endif
#if __has_include("zul/any_ptr.h")
#include "zul/any_ptr.h"
#define TS_HAVE_ZUL_ANYPTR 1
#endif

namespace zul {

#ifndef TS_HAVE_ZUL_BLOB
struct blob_t {
    std::uint8_t* m_begin = nullptr;
    std::uint8_t* m_end = nullptr;
    std::uint8_t* m_cap = nullptr;
    void* m_allocator = nullptr;

    blob_t() = default;
    blob_t(const blob_t& other) { *this = other; }
    blob_t& operator=(const blob_t& other) {
        if (this == &other) return *this;
        std::free(m_begin);
        m_begin = m_end = m_cap = nullptr;
        const std::size_t n = other.size();
        if (n) {
            m_begin = static_cast<std::uint8_t*>(std::malloc(n));
            if (!m_begin) return *this;
            std::memcpy(m_begin, other.m_begin, n);
            m_end = m_cap = m_begin + n;
        }
        return *this;
    }
    ~blob_t() { std::free(m_begin); }
    std::size_t size() const { return static_cast<std::size_t>(m_end - m_begin); }
    const std::uint8_t* data() const { return m_begin; }
    void assign(const std::uint8_t* p, std::size_t n) {
        blob_t tmp;
        if (n) {
            tmp.m_begin = static_cast<std::uint8_t*>(std::malloc(n));
            if (!tmp.m_begin) return;
            std::memcpy(tmp.m_begin, p, n);
            tmp.m_end = tmp.m_cap = tmp.m_begin + n;
        }
        std::swap(m_begin, tmp.m_begin);
        std::swap(m_end, tmp.m_end);
        std::swap(m_cap, tmp.m_cap);
    }
};
#endif

#ifndef TS_HAVE_ZUL_STRING
struct string16_t {
    char16_t* m_data = m_inline;
    std::size_t m_size = 0;
    std::size_t m_capacity = 7;
    void* m_allocator = nullptr;
    char16_t m_inline[8] = {};

    string16_t() = default;
    string16_t(const string16_t& other) { *this = other; }
    string16_t& operator=(const string16_t& other) {
        if (this != &other) assign(other.m_data, other.m_size);
        return *this;
    }
    ~string16_t() {
        if (m_data != m_inline) std::free(m_data);
    }
    void assign(const char16_t* p, std::size_t n) {
        char16_t* target = m_inline;
        if (n > 7) {
            target = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
            if (!target) return;
        }
        std::memmove(target, p, n * sizeof(char16_t));
        target[n] = 0;
        if (m_data != m_inline && m_data != target) std::free(m_data);
        m_data = target;
        m_size = n;
        m_capacity = n > 7 ? n : 7;
    }
    std::size_t size() const { return m_size; }
    const char16_t* data() const { return m_data; }
};
#endif

#ifndef TS_HAVE_ZUL_ANYPTR
// Only the empty value occurs in the records until the framework's any-pointer lands.
struct anyptr_t {
    void* m_object = nullptr;
    const void* m_descriptor = nullptr;
    void* m_allocator = nullptr;
};
#endif

}  // namespace zul
