#pragma once
// The host's exported text functions (import, compare, export, find) over cStringObj.
//
// Choices of this stand-in: the narrow code pages 0xFFFFFFF4 and 0xFFFFFFF2 are UTF-8 (bytes
// that are not valid UTF-8 read as the characters of the same value), so ASCII survives every
// conversion; comparison flags with bit 0x02000000 or 0x04000000 (0x06000000, the profile-name
// match) compare without regard to ASCII case, other flags exactly; a compare that finds the
// texts equal returns 0 and writes 0 to the result slot, otherwise it returns 0x8000004A and
// writes -1 or 1; an export reports the bytes including the terminating zero.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/tessel/string.h"

namespace host::tessel_text {

tERROR Import(cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text, std::uint32_t textBytes,
              std::uint32_t codePage);
tERROR Compare(const cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
               std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags, std::int32_t* result);
tERROR Export(void* target, std::uint32_t targetBytes, std::uint32_t targetCodePage, const void* source,
              std::uint32_t sourceBytes, std::uint32_t sourceCodePage, std::uint32_t flags, std::uint32_t* bytes);
tERROR Find(const cStringObj* string, std::uint32_t start, std::uint32_t count, const void* text,
            std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags, std::uint32_t direction,
            std::uint32_t* position);

// Test helpers: a string's characters as UTF-8 / from UTF-8.
std::string ToUtf8(const cStringObj& string);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace host::tessel_text
