/*
 * Moves text between the locale's 8-bit encoding, UTF-16, code points and UTF-8. The conversions
 * from 8-bit text read their input twice: the first pass counts the UTF-16 units and refuses bad
 * text before the target is touched, the second writes into the room made for them. Both passes
 * decode through DecodeMultiByte, so they agree only while the locale stays the same. The Cast
 * functions wrap the functions that return result codes and turn their failures into exceptions.
 */
#include "zul/text/string_conversions.h"

#include <typeinfo>

#include "platform/multibyte.h"
#include "zul/checks.h"
#include "zul/std_exceptions.h"

namespace zul::text {

namespace detail {

std::size_t DecodeMultiByte(const char* s, const char* e, char32_t& cp) {
    if (s == e) {
        ZUL_ASSERT_TEXT(s != e, "src_begin != src_end");
        return 0;  // nothing to decode
    }
    // Callers take a result of 0 as a failure, and mbrtowc-style decoders return 0 for a zero
    // byte, so that byte is answered here with length 1.
    if (*s == '\0') {
        cp = 0;
        return 1;
    }
    char32_t value = 0;
    const std::size_t taken = platform::MbrToWc(&value, s, static_cast<std::size_t>(e - s));
    if (taken == platform::kMultiByteInvalid || taken == platform::kMultiByteIncomplete) return 0;
    cp = value;
    return taken;
}

}  // namespace detail

namespace {

// Units the text needs in UTF-16, or eInvalidArgument.
result_t CountUtf16(types::range_t<const char*> text, std::size_t& count) {
    count = 0;
    const char* s = text.begin();
    const char* const e = text.end();
    while (s != e) {
        char32_t cp = 0;
        const std::size_t taken = detail::DecodeMultiByte(s, e, cp);
        // The loop ends only at s == e, so a step beyond e has to be refused or the walk would run
        // out of the text.
        if (taken == 0 || taken > static_cast<std::size_t>(e - s)) return eInvalidArgument;
        if (cp >= 0x110000) return eInvalidArgument;
        count += cp < 0x10000 ? 1 : 2;
        s += taken;
    }
    return sOk;
}

// Decodes again into the count units that the counting pass has made room for; never writes
// more than that, whatever the second decoding gives.
void WriteUtf16(types::range_t<const char*> text, char16_t* units, std::size_t count) {
    const char* s = text.begin();
    const char* const e = text.end();
    std::size_t written = 0;
    while (s != e) {
        char32_t cp = 0;
        const std::size_t taken = detail::DecodeMultiByte(s, e, cp);
        if (taken == 0 || taken > static_cast<std::size_t>(e - s)) return;
        s += taken;
        if (cp < 0x10000) {
            if (written + 1 > count) return;
            units[written++] = static_cast<char16_t>(cp);
        } else {
            // Room for both units is checked before either is written, so a pair is not cut in
            // half.
            if (written + 2 > count || cp >= 0x110000) return;
            // 0x1F600 less 0x10000 is 0xF600, whose upper part 0x3D gives 0xD83D; the low ten
            // bits, 0x200, give 0xDE00.
            units[written++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units[written++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
}

}  // namespace

result_t NarrowToUtf16(types::range_t<const char*> text, string16_t& out) {
    std::size_t count = 0;
    if (const result_t rc = CountUtf16(text, count); Failed(rc)) return rc;
    const std::size_t size_now = out.size();
    if (count > size_now) {
        try {
            out.resize_extra_at(nullptr, count - size_now, size_now);
        } catch (...) {
            return eOutOfMemory;
        }
        char16_t* units = out.data();
        // The new units get a defined value, in case the second pass stops before it has filled
        // them all.
        for (std::size_t i = size_now; i < count; ++i) units[i] = 0;
    } else {
        // The string is cut to its own first count units, which the second pass then overwrites.
        out.assign(out.data(), count);
    }
    WriteUtf16(text, out.data(), count);
    return sOk;
}

result_t NarrowToUtf16(types::range_t<const char*> text, zul::detail::sso_string_t<char16_t>& out) {
    std::size_t count = 0;
    if (const result_t rc = CountUtf16(text, count); Failed(rc)) return rc;
    try {
        out.resize(count, 0);
    } catch (...) {
        return eOutOfMemory;
    }
    WriteUtf16(text, out.data(), count);
    return sOk;
}

result_t CopyUtf16(const char16_t* first, const char16_t* last, string16_t& out) {
    try {
        out.assign(first, static_cast<std::size_t>(last - first));
    } catch (...) {
        return eOutOfMemory;
    }
    return sOk;
}

std::size_t DecodeUtf16(const char16_t* s, const char16_t* e, char32_t& cp) {
    if (s == e) {
        ZUL_ASSERT_TEXT(s != e, "s != e");
        return 0;  // nothing to decode
    }
    const char32_t first = s[0];
    if (first >= 0xD800 && first <= 0xDBFF && e - s >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
        // The constant is (0xD800 << 10) + 0xDC00 - 0x10000, so one subtraction removes both
        // surrogate bases and adds the 0x10000 offset: 0xD83D, 0xDE00 gives 0x1F600.
        cp = (first << 10) + s[1] - 0x35FDC00;
        return 2;
    }
    cp = first;
    return 1;
}

std::size_t EncodeUtf8(char32_t cp, char* out) {
    auto put = [&](std::size_t i, std::uint32_t byte) { out[i] = static_cast<char>(byte); };
    if (cp < 0x80) {
        put(0, cp);
        return 1;
    }
    if (cp < 0x800) {
        put(0, 0xC0 | (cp >> 6));
        put(1, 0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        // The lead byte carries the top four bits and two bytes carry six each: 0x20AC becomes E2
        // 82 AC.
        put(0, 0xE0 | (cp >> 12));
        put(1, 0x80 | ((cp >> 6) & 0x3F));
        put(2, 0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp < 0x110000) {
        put(0, 0xF0 | (cp >> 18));
        put(1, 0x80 | ((cp >> 12) & 0x3F));
        put(2, 0x80 | ((cp >> 6) & 0x3F));
        put(3, 0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

template <>
string16_t Cast<string16_t>(const char* text) {
    string16_t result;
    if (text == nullptr) return result;
    const result_t rc = NarrowToUtf16(types::range_t<const char*>(text), result);
    // Running out of memory is tested before the general failure test, which would otherwise
    // report it as a bad cast.
    if (rc == eOutOfMemory) throw bad_alloc();
    if (Failed(rc)) throw std::bad_cast();
    return result;
}

template <>
string16_t Cast<string16_t>(const char16_t* text, std::size_t length) {
    string16_t result;
    if (text == nullptr) return result;
    const result_t rc = CopyUtf16(text, text + length, result);
    if (rc == eOutOfMemory) throw bad_alloc();
    if (Failed(rc)) throw std::bad_cast();
    return result;
}

}  // namespace zul::text
