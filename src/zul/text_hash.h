#pragma once
// The byte hash of the text-keyed containers: MurmurHash64A with a fixed seed.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zul {

inline constexpr std::uint64_t kTextHashSeed = 0xc70f6907u;

std::uint64_t HashBytes(const void* data, std::size_t length);

inline std::uint64_t HashText(std::string_view text) { return HashBytes(text.data(), text.size()); }
// 16-bit text hashes its units as stored, low byte first: twice as many bytes as characters.
std::uint64_t HashText(std::u16string_view text);

// Hasher for standard unordered containers keyed by text.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return HashText(text); }
    std::size_t operator()(std::u16string_view text) const { return HashText(text); }
};

}  // namespace zul
