#pragma once
// A 32-byte key of at most 31 characters with no heap form: the text in bytes 0 to 30, byte 31
// holds (31 - size), so a 31-character key ends on the zero that is also its terminator.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zul/checks.h"
#include "zul/std_exceptions.h"

namespace zul::detail {

class fixed_string_t {
public:
    static constexpr std::size_t max_length = 31;

    fixed_string_t() noexcept { clear(); }

    // A text that does not fit has nowhere to go: 32 or more characters throw zul::bad_alloc.
    fixed_string_t(const char* text, std::size_t length) {
        if (length > max_length) throw bad_alloc();
        clear();
        if (text == nullptr && length != 0) {
            ZUL_VERIFY(false);
            return;  // nothing to read from: the key stays empty
        }
        if (length != 0) std::memcpy(m_bytes, text, length);
        m_bytes[max_length] = static_cast<char>(max_length - length);
    }

    const char* data() const noexcept { return m_bytes; }
    const char* c_str() const noexcept { return m_bytes; }
    std::size_t size() const noexcept { return max_length - static_cast<unsigned char>(m_bytes[max_length]); }
    bool empty() const noexcept { return size() == 0; }

private:
    void clear() noexcept {
        std::memset(m_bytes, 0, sizeof(m_bytes));
        m_bytes[max_length] = static_cast<char>(max_length);
    }

    char m_bytes[32];
};

static_assert(sizeof(fixed_string_t) == 32);

}  // namespace zul::detail
