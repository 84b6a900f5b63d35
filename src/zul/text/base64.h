#pragma once
// The framework's base64 text codec (standard alphabet, "=" padding). Decoding walks the text
// through a cursor that can skip padding and characters outside the alphabet, so that text
// that went through mail or a text editor still decodes.
#include <cstddef>
#include <cstdint>

#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace zul::text {

namespace base64_options {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kSkipPadding = 0x2;
inline constexpr std::uint8_t kSkipInvalid = 0x4;
// What the profile store uses.
inline constexpr std::uint8_t kLenient = kSkipPadding | kSkipInvalid;
}  // namespace base64_options

// Four characters per three bytes; a final byte gives two characters and "==", a final pair
// three and "=". Throws zul::bad_alloc when the text cannot be held.
string8_t Base64Encode(const std::uint8_t* first, const std::uint8_t* last);

// Throws bad_base64_character_exception for a character that may not stand where it stands, and
// zul::out_of_range when the text ends inside a group or goes on after padding.
zul::types::vector_t<std::uint8_t> Base64Decode(const char* first, const char* last,
                                                std::uint8_t options = base64_options::kLenient);

namespace detail {

// Reads the values of the characters one by one: 0 to 63 for the alphabet, 64 for "=" and 65
// for any other character; the kinds selected by the options are passed over.
class Base64DecodeCursor {
public:
    static constexpr std::uint8_t kPadding = 64;
    static constexpr std::uint8_t kInvalid = 65;

    Base64DecodeCursor(const char* first, const char* last, std::uint8_t options);

    bool empty() const { return !m_hasValue; }
    std::uint8_t front() const { return m_value; }
    void pop();

    static std::uint8_t Decode(char c);

private:
    void Settle();

    const char* m_position;
    const char* m_end;
    std::uint8_t m_value = 0;
    bool m_hasValue = false;
    std::uint8_t m_options;
};

}  // namespace detail

}  // namespace zul::text
