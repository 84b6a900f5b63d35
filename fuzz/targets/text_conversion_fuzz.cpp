// 8-bit text of a UTF-8 locale into UTF-16, and UTF-16 into code points and UTF-8. Properties:
// text is taken exactly when it is well-formed UTF-8 (no surrogates, nothing above 0x10FFFF, no
// overlong forms); what is taken decodes and encodes back to the same bytes; a refusal leaves
// the target as it was; any UTF-16 units decode into code points that re-encode to the units.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "zul/text/string_conversions.h"

namespace {

// Well-formed UTF-8 by the rules of RFC 3629.
bool WellFormedUtf8(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = s[i];
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > n) return false;
        if (s[i + 1] < low || s[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

std::string ToUtf8(const char16_t* first, const char16_t* last) {
    std::string out;
    while (first < last) {
        char32_t cp = 0;
        const std::size_t used = zul::text::DecodeUtf16(first, last, cp);
        FUZZ_CHECK(used == 1 || used == 2);
        FUZZ_CHECK(cp <= 0x10FFFF);
        char buffer[4];
        const std::size_t n = zul::text::EncodeUtf8(cp, buffer);
        FUZZ_CHECK(n >= 1 && n <= 4);
        out.append(buffer, n);
        first += used;
    }
    return out;
}

void Narrow(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const bool wellFormed = WellFormedUtf8(data, size);

    zul::string16_t out(u"kept");
    const zul::result_t rc = zul::text::NarrowToUtf16(zul::types::range_t<const char*>(text, size), out);
    FUZZ_CHECK((rc == zul::sOk) == wellFormed);
    if (rc != zul::sOk) {
        FUZZ_CHECK(rc == zul::eInvalidArgument);
        FUZZ_CHECK(out.size() == 4 && std::memcmp(out.data(), u"kept", 8) == 0);
    } else {
        FUZZ_CHECK(out.data()[out.size()] == u'\0');
        FUZZ_CHECK(ToUtf8(out.data(), out.data() + out.size()) == std::string(text, size));
    }

    zul::detail::sso_string_t<char16_t> small;
    small.append(u"kept", 4);
    const zul::result_t src = zul::text::NarrowToUtf16(zul::types::range_t<const char*>(text, size), small);
    FUZZ_CHECK(src == rc);
    if (src == zul::sOk) {
        FUZZ_CHECK(small.size() == out.size() && std::memcmp(small.data(), out.data(), out.size() * 2) == 0);
    } else {
        FUZZ_CHECK(small.size() == 4 && std::memcmp(small.data(), u"kept", 8) == 0);
    }
}

void Wide(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    zul::string16_t copy;
    FUZZ_CHECK(zul::text::CopyUtf16(units.data(), units.data() + units.size(), copy) == zul::sOk);
    FUZZ_CHECK(copy.size() == units.size() && std::memcmp(copy.data(), units.data(), units.size() * 2) == 0);
    // Every unit is taken: a pair as one code point, anything else on its own.
    const std::string utf8 = ToUtf8(units.data(), units.data() + units.size());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                          units[i + 1] <= 0xDFFF;
        bytes += pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        i += pair;
    }
    FUZZ_CHECK(utf8.size() == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(std::setlocale(LC_ALL, "C.UTF-8") != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Narrow(data, size);
    Wide(data, size);
    return 0;
}
