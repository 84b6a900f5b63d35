// The response tasks' path texts between UTF-8 and UTF-16. Properties: bytes are taken exactly
// when they are well-formed UTF-8 (checked against an independent model of RFC 3629); what is
// taken goes back to the same bytes; UTF-16 units are taken exactly when no surrogate half
// stands alone, and go back to the same units; a refusal leaves the target as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/path_text_conversion.h"
#include "fuzz_check.h"

namespace {

using pex_settings_compatibility::response_task::ConvertUtf16ToUtf8;
using pex_settings_compatibility::response_task::ConvertUtf8ToUtf16;

// Decodes by the code point's value instead of by byte ranges.
bool WellFormedUtf8(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = s[i];
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > n) return false;
        std::uint32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] >> 6) != 0x2) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool NoLoneSurrogate(const std::u16string& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

void Narrow(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    zul::string16_t wide(u"kept");
    const zul::result_t rc = ConvertUtf8ToUtf16(text, size, wide);
    FUZZ_CHECK((rc == zul::sOk) == WellFormedUtf8(data, size));
    if (rc != zul::sOk) {
        FUZZ_CHECK(rc == zul::eInvalidArgument);
        FUZZ_CHECK(wide.size() == 4 && std::memcmp(wide.data(), u"kept", 8) == 0);
        return;
    }
    FUZZ_CHECK(wide.data()[wide.size()] == u'\0');
    zul::string8_t back;
    FUZZ_CHECK(ConvertUtf16ToUtf8(wide.data(), wide.size(), back) == zul::sOk);
    FUZZ_CHECK(std::string(back.data(), back.size()) == std::string(text, size));
}

void Wide(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    zul::string8_t narrow("kept");
    const zul::result_t rc = ConvertUtf16ToUtf8(units.data(), units.size(), narrow);
    FUZZ_CHECK((rc == zul::sOk) == NoLoneSurrogate(units));
    if (rc != zul::sOk) {
        FUZZ_CHECK(rc == zul::eInvalidArgument);
        FUZZ_CHECK(std::string(narrow.data(), narrow.size()) == "kept");
        return;
    }
    FUZZ_CHECK(WellFormedUtf8(reinterpret_cast<const std::uint8_t*>(narrow.data()), narrow.size()));
    zul::string16_t back;
    FUZZ_CHECK(ConvertUtf8ToUtf16(narrow.data(), narrow.size(), back) == zul::sOk);
    FUZZ_CHECK(std::u16string(back.data(), back.size()) == units);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Narrow(data, size);
    Wide(data, size);
    return 0;
}
