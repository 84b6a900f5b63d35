/*
 * Converts UTF-8 to UTF-16 one code point at a time. DecodeOne checks a sequence and reports its
 * length, by which Utf8ToUtf16 advances; one bad sequence throws and discards the text converted
 * so far.
 */
#include "module/utf8_text.h"

#include <cstdint>
#include <typeinfo>

namespace pex_settings_compatibility {

namespace {

// The code point at s (at most end - s bytes), or a failure; n receives the bytes taken.
bool DecodeOne(const unsigned char* s, const unsigned char* end, char32_t& cp, std::size_t& n) {
    // Reads a byte at once, so s must be below end; the caller's loop ensures it.
    const unsigned char lead = *s;
    if (lead < 0x80) {
        cp = lead;
        n = 1;
        return true;
    }
    char32_t minimum;
    if ((lead & 0xe0) == 0xc0) {
        n = 2;
        cp = lead & 0x1f;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        n = 3;
        cp = lead & 0x0f;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        n = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    // Must precede the loop, which would otherwise read past end on a cut sequence.
    if (static_cast<std::size_t>(end - s) < n) return false;
    for (std::size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xc0) != 0x80) return false;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
    return cp >= minimum && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
}

}  // namespace

zul::string16_t Utf8ToUtf16(const char* text, std::size_t length) {
    zul::string16_t out;
    if (!text) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const auto* end = s + length;
    while (s < end) {
        char32_t cp = 0;
        std::size_t n = 0;
        if (!DecodeOne(s, end, cp, n)) throw std::bad_cast();
        s += n;
        if (cp < 0x10000) {
            const char16_t unit = static_cast<char16_t>(cp);
            out.append(&unit, 1);
        } else {
            // For 0x1F600, v is 0xF600, giving the pair D83D DE00.
            const char32_t v = cp - 0x10000;
            const char16_t pair[2] = {static_cast<char16_t>(0xd800 + (v >> 10)), static_cast<char16_t>(0xdc00 + (v & 0x3ff))};
            out.append(pair, 2);
        }
    }
    return out;
}

}  // namespace pex_settings_compatibility
