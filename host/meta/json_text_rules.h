#pragma once
// The rules of text that the host keeps, beyond JSON's grammar, for the JSON files it reads (the
// profile store with every section it holds, compat-host's settings and task inputs and its list
// files):
//   - the whole text is well-formed UTF-8 (Unicode's table of well-formed byte sequences): no
//     overlong form, no surrogate encoded in UTF-8, nothing above U+10FFFF, no sequence cut short
//     and no stray continuation byte;
//   - no raw control character (U+0000 to U+001F) inside a string;
//   - every \u escape of a string forms a whole character: a high surrogate escape is followed at
//     once by a low surrogate escape, and a low surrogate escape comes only after a high one.
// JsonCpp's strict reader keeps none of them: it takes ill-formed bytes and raw control
// characters as they stand, and a high surrogate escape followed by any \u escape as a character
// beyond the basic plane. Such a text would reach the records as characters other than the
// file's, and be written back as text that is not UTF-8.
//
//   if (const std::optional<JsonTextFault> fault = FindJsonTextFault(text))
//       report(DescribeJsonTextFault(text, *fault));
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// What a lead byte of UTF-8 asks of the bytes after it: the sequence's length (0 for a byte that
// leads none: a continuation byte, C0, C1 or F5..FF) and the range of its first continuation
// byte (the others are 80..BF).
struct Utf8Lead {
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

inline Utf8Lead Utf8LeadOf(unsigned char lead) {
    if (lead < 0x80) return {1, 0x80, 0xBF};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF)  // E0: no overlong form; ED: no surrogate
        return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)  // F0: no overlong form; F4: nothing beyond U+10FFFF
        return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    return {0, 0x80, 0xBF};
}

// The bytes of the well-formed UTF-8 sequence that begins at p (1 to 4), or 0 when the bytes
// from p begin none. Needs p < end.
inline std::size_t WellFormedUtf8Length(const unsigned char* p, const unsigned char* end) {
    if (p[0] < 0x80) return 1;
    const Utf8Lead lead = Utf8LeadOf(p[0]);
    if (lead.length == 0) return 0;
    if (static_cast<std::size_t>(end - p) < lead.length) return 0;
    if (p[1] < lead.low || p[1] > lead.high) return 0;
    for (std::size_t k = 2; k < lead.length; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return lead.length;
}

// Whether the bytes are well-formed UTF-8 throughout.
bool IsWellFormedUtf8(std::string_view text);

struct JsonTextFault {
    enum class Kind : std::uint8_t {
        IllFormedUtf8,        // bytes that begin no well-formed sequence
        RawControlCharacter,  // below U+0020, inside a string
        LoneHighSurrogate,    // \uD800..\uDBFF not followed at once by a low surrogate escape
        LoneLowSurrogate,     // \uDC00..\uDFFF not after a high surrogate escape
    };
    Kind kind;
    std::size_t offset;  // of the fault's first byte in the text
    std::size_t length;  // its bytes: the ill-formed part, the character or the escape
};

// The first place, in the order of the text, where text breaks the rules; nothing when it keeps
// them. One pass over the text; a text that is not JSON is walked as far as its strings can be
// told from the rest.
std::optional<JsonTextFault> FindJsonTextFault(std::string_view text);

// The fault as a report in the form of JsonCpp's ("* Line 3, Column 14\n  <what>\n", lines and
// columns counted as JsonCpp counts them), naming the member whose string holds it:
//   * Line 3, Column 14
//     A lone surrogate escape (\ud800) inside the string at "settings.comment"; a high surrogate
//     must be followed at once by a low surrogate escape (\udc00 to \udfff)
std::string DescribeJsonTextFault(std::string_view text, const JsonTextFault& fault);

}  // namespace host
