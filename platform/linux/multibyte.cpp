#include "platform/multibyte.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

namespace platform {

namespace {

// The "C" and "POSIX" locales: this platform's C library calls their character set ASCII and
// refuses bytes from 0x80, where the original maps all 256 bytes onto the same units.
bool IsClassicLocale() {
    const locale_t current = uselocale(locale_t{});
    const char* codeset = current == LC_GLOBAL_LOCALE ? nl_langinfo(CODESET) : nl_langinfo_l(CODESET, current);
    return codeset != nullptr && std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

}  // namespace

std::size_t MbrToWc(char32_t* out, const char* s, std::size_t n) {
    if (s == nullptr) return 0;  // the state is always fresh: nothing to reset
    if (n == 0) return kMultiByteIncomplete;
    if (IsClassicLocale()) {
        const auto byte = static_cast<unsigned char>(*s);
        if (out != nullptr) *out = byte;
        return byte == 0 ? 0 : 1;
    }
    std::mbstate_t state{};
    wchar_t unit = 0;
    const std::size_t taken = std::mbrtowc(&unit, s, n, &state);
    if (taken == kMultiByteInvalid || taken == kMultiByteIncomplete) return taken;
    if (out != nullptr) *out = static_cast<char32_t>(unit);
    return taken;
}

int WcrToMbS(std::size_t* written, char* buffer, std::size_t bufferSize, char16_t unit) {
    if (written != nullptr) *written = kMultiByteInvalid;
    if (written == nullptr || buffer == nullptr) return EINVAL;
    char bytes[MB_LEN_MAX];
    std::size_t count = 0;
    if (IsClassicLocale()) {
        if (unit > 0xFF) return EILSEQ;
        bytes[0] = static_cast<char>(unit);
        count = 1;
    } else {
        std::mbstate_t state{};
        count = std::wcrtomb(bytes, static_cast<wchar_t>(unit), &state);
        if (count == kMultiByteInvalid) return EILSEQ;
    }
    if (count > bufferSize) return ERANGE;
    std::memcpy(buffer, bytes, count);
    *written = count;
    return 0;
}

}  // namespace platform
