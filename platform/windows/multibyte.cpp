#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/multibyte.h"

namespace platform {

// The C runtime of this system is the original: its "C" locale already maps every byte onto the
// unit of the same value, and its wide characters are 16-bit units.
std::size_t MbrToWc(char32_t* out, const char* s, std::size_t n) {
    if (s == nullptr) return 0;
    if (n == 0) return kMultiByteIncomplete;
    std::mbstate_t state{};
    wchar_t unit = 0;
    const std::size_t taken = std::mbrtowc(&unit, s, n, &state);
    if (taken == kMultiByteInvalid || taken == kMultiByteIncomplete) return taken;
    if (out != nullptr) *out = static_cast<char32_t>(static_cast<char16_t>(unit));
    return taken;
}

int WcrToMbS(std::size_t* written, char* buffer, std::size_t bufferSize, char16_t unit) {
    if (written != nullptr) *written = kMultiByteInvalid;
    if (written == nullptr || buffer == nullptr) return EINVAL;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t count = std::wcrtomb(bytes, static_cast<wchar_t>(unit), &state);
    if (count == kMultiByteInvalid) return EILSEQ;
    if (count > bufferSize) return ERANGE;
    std::memcpy(buffer, bytes, count);
    *written = count;
    return 0;
}

}  // namespace platform
