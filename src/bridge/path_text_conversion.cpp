/*
 * Converts text between UTF-8 and UTF-16 in two passes over the same input, the first of which
 * does all the validating. For UTF-8, both passes go through DecodeOne, which takes one code point
 * at a time within the limits RuleOf gives for its lead byte. For UTF-16, the first pass pairs the
 * surrogates with IsHigh and IsLow, and the second relies on that pairing without testing it
 * again. The passes must agree on sizes, because the second writes through a bare pointer into a
 * buffer of exactly the counted length.
 */
#include "bridge/path_text_conversion.h"

#include <cstdint>
#include <new>
#include <utility>

namespace pex_settings_compatibility::response_task {

namespace {

// The length of the sequence that lead begins and the range its second byte must lie in
// (RFC 3629); 0 for a byte that cannot begin one.
struct LeadRule {
    std::size_t length;
    std::uint8_t low;
    std::uint8_t high;
};

LeadRule RuleOf(std::uint8_t lead) {
    // The range is left at 0 because DecodeOne returns for a length of 1 before it looks at a
    // second byte.
    if (lead < 0x80) return {1, 0, 0};
    // 0xC0 and 0xC1 are left out: they could only encode values below 0x80, which take one byte.
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};  // shorter forms are overlong
    if (lead == 0xED) return {3, 0x80, 0x9F};  // 0xA0.. would encode a surrogate
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};  // shorter forms are overlong
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // 0x90.. lies above 0x10FFFF
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// The code point at s (of at most e - s bytes) and its length; 0 when it is not well-formed.
std::size_t DecodeOne(const std::uint8_t* s, const std::uint8_t* e, char32_t& cp) {
    // s must be before e, since the lead byte is read unconditionally; the callers' loops stop at
    // the end.
    const LeadRule rule = RuleOf(s[0]);
    // The length is tested before s[1] is touched, so a sequence cut short by the end of the text
    // is refused without reading past it.
    if (rule.length == 0 || rule.length > static_cast<std::size_t>(e - s)) return 0;
    if (rule.length == 1) {
        cp = s[0];
        return 1;
    }
    if (s[1] < rule.low || s[1] > rule.high) return 0;
    for (std::size_t k = 2; k < rule.length; ++k)
        if ((s[k] & 0xC0) != 0x80) return 0;
    // Indexed by sequence length, so the first two entries are only fillers. For E2 82 AC the lead
    // gives 0x2, and the two continuation bytes then make 0x82 and 0x20AC.
    static constexpr std::uint8_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t value = s[0] & kLeadMask[rule.length];
    for (std::size_t k = 1; k < rule.length; ++k) value = (value << 6) | (s[k] & 0x3F);
    cp = value;
    return rule.length;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

zul::result_t ConvertUtf8ToUtf16(const char* text, std::size_t length, zul::string16_t& out) {
    const auto* const first = reinterpret_cast<const std::uint8_t*>(text);
    const auto* const last = first + length;
    std::size_t units = 0;
    for (const std::uint8_t* s = first; s != last;) {
        char32_t cp = 0;
        const std::size_t taken = DecodeOne(s, last, cp);
        if (taken == 0) return zul::eInvalidArgument;
        units += cp < 0x10000 ? 1 : 2;
        s += taken;
    }
    try {
        zul::string16_t built(units, out.get_allocator());
        char16_t* w = built.data();
        for (const std::uint8_t* s = first; s != last;) {
            char32_t cp = 0;
            // This cannot return 0 here, which would loop forever, because the first pass accepted
            // the same bytes.
            s += DecodeOne(s, last, cp);
            // U+1F600 becomes D83D DE00: 0xF600 >> 10 is 0x3D, and the low ten bits are 0x200. The
            // low half needs no subtraction, as 0x10000 has those bits clear.
            if (cp < 0x10000) {
                *w++ = static_cast<char16_t>(cp);
            } else {
                *w++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
        }
        out = std::move(built);
    } catch (const std::bad_alloc&) {
        return zul::eOutOfMemory;
    }
    return zul::sOk;
}

zul::result_t ConvertUtf16ToUtf8(const char16_t* text, std::size_t length, zul::string8_t& out) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t u = text[i];
        // The bound is tested before the next unit is read; a high half at the very end falls
        // through to the refusal below.
        if (IsHigh(u) && i + 1 < length && IsLow(text[i + 1])) {
            bytes += 4;
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            return zul::eInvalidArgument;
        } else {
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
    }
    try {
        zul::string8_t built(bytes, out.get_allocator());
        auto* w = reinterpret_cast<std::uint8_t*>(built.data());
        for (std::size_t i = 0; i < length; ++i) {
            char32_t cp = text[i];
            // A high half surely has its partner at i + 1, because the first pass returned
            // otherwise.
            if (IsHigh(text[i])) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98
                // 80.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            if (cp < 0x80) {
                *w++ = static_cast<std::uint8_t>(cp);
            } else if (cp < 0x800) {
                *w++ = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
                *w++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                *w++ = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
                *w++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                *w++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            } else {
                *w++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
                *w++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                *w++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                *w++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            }
        }
        out = std::move(built);
    } catch (const std::bad_alloc&) {
        return zul::eOutOfMemory;
    }
    return zul::sOk;
}

}  // namespace pex_settings_compatibility::response_task
