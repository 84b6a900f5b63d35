#pragma once
// The C runtime's multibyte conversions (mbrtowc, wcrtomb_s) under the calling thread's current
// locale, each call with a fresh conversion state. Under the "C" locale every byte stands for
// the unit of the same value and back, as the original platform's runtime does; other locales
// go to the C library.
#include <cstddef>

namespace platform {

inline constexpr std::size_t kMultiByteInvalid = static_cast<std::size_t>(-1);
inline constexpr std::size_t kMultiByteIncomplete = static_cast<std::size_t>(-2);

// Decodes one character from at most n bytes at s into *out. Returns the bytes it took, 0 for
// the null character, kMultiByteInvalid for an invalid sequence or kMultiByteIncomplete when
// the n bytes end inside a character.
std::size_t MbrToWc(char32_t* out, const char* s, std::size_t n);

// Writes the multibyte form of unit into buffer (bufferSize bytes). Returns 0 and sets
// *written to the byte count, or an errno value (EILSEQ: no such character in the locale,
// ERANGE: the buffer is too small, EINVAL: a null argument) with *written = kMultiByteInvalid.
int WcrToMbS(std::size_t* written, char* buffer, std::size_t bufferSize, char16_t unit);

}  // namespace platform
