/*
 * Hashes bytes eight at a time, then the remaining one to seven, and mixes the result once more at
 * the end; both text overloads lead here.
 */
#include "zul/text_hash.h"

#include <bit>

namespace zul {
namespace {

constexpr std::uint64_t kMultiplier = 0xc6a4a7935bd1e995ull;
constexpr int kShift = 47;

std::uint64_t ReadLittleEndian64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::uint64_t HashBytes(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The length enters the start value, so texts that differ only in trailing zero bytes start
    // differently.
    std::uint64_t h = kTextHashSeed ^ (static_cast<std::uint64_t>(length) * kMultiplier);

    const std::size_t blocks = length / 8;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint64_t k = ReadLittleEndian64(bytes + i * 8);
        k *= kMultiplier;
        k ^= k >> kShift;
        k *= kMultiplier;
        h ^= k;
        h *= kMultiplier;
    }

    const std::size_t rest = length % 8;
    if (rest != 0) {
        const unsigned char* tail = bytes + blocks * 8;
        // The tail is mixed in low byte first: 01 02 03 is combined as 0x030201.
        for (std::size_t i = 0; i < rest; ++i) h ^= static_cast<std::uint64_t>(tail[i]) << (8 * i);
        h *= kMultiplier;
    }

    h ^= h >> kShift;
    h *= kMultiplier;
    h ^= h >> kShift;
    return h;
}

std::uint64_t HashText(std::u16string_view text) {
    // Units are hashed as stored, low byte first; this platform stores them that way.
    static_assert(std::endian::native == std::endian::little);
    // Two bytes per unit, so 16-bit "ab" hashes 61 00 62 00 and differs from its 8-bit form.
    return HashBytes(text.data(), text.size() * sizeof(char16_t));
}

}  // namespace zul
