#pragma once
// The debug identity of a loaded image, read from its headers: the image size and the GUID and age
// of its first debug record. Pure functions over the image's bytes, so that they never read past
// what they are given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zul/result.h"

namespace zul::detail {

struct ImageIdentity {
    std::uint64_t imageSize = 0;
    // False for an image with fewer than 7 data directories: it has no identity.
    bool hasIdentity = false;
    std::uint8_t guid[16] = {};
    std::uint32_t age = 0;
};

// 0 on success; 0x8000005a for a missing or wrong signature or magic, 0x8000005c for a debug
// directory or debug entry that is too small or lies outside the given bytes.
result_t ReadImageIdentity(const std::uint8_t* image, std::size_t size, ImageIdentity& out);

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX,<age>" (uppercase digits, age in decimal) into buffer;
// returns the length (at most 47).
inline constexpr std::size_t kImageIdentityTextCapacity = 48;
std::size_t FormatImageIdentity(const ImageIdentity& identity, char (&buffer)[kImageIdentityTextCapacity]);

// The module's file name: the text after the last directory separator (a backslash, or the slash
// of this platform's own paths), or the whole path when it holds none. False when the path ends
// with a separator (the name is then empty).
bool ModuleShortName(std::string_view path, std::string_view& name);

}  // namespace zul::detail
