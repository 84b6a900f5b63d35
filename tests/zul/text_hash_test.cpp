/*
 * Checks the 64-bit text hash in three ways that back each other up: against a plain
 * reimplementation of MurmurHash64A, against the final mixing step written out for empty input,
 * and against fixed values. HashBytes is compared with Reference under the seed 0xc70f6907 for
 * whole blocks and for leftover bytes. HashText is then tied to the same results, with narrow text
 * hashed as its bytes and UTF-16 text as two bytes per unit.
 */
#include "zul/text_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Independent straight-line reference of MurmurHash64A for the cross-checks below.
std::uint64_t Reference(const unsigned char* p, std::size_t n, std::uint64_t seed) {
    const std::uint64_t m = 0xc6a4a7935bd1e995ull;
    // The length enters before any data, so inputs that differ only in length start from different
    // states.
    std::uint64_t h = seed ^ (n * m);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t k;
        // Copying avoids an unaligned read. The block is taken in the machine's byte order, so the
        // fixed values below hold on little-endian machines.
        std::memcpy(&k, p + i, 8);
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
    }
    // The cases fall through so that the remaining bytes are gathered from the highest down. With
    // 11 bytes, i is 8 and 3 are left: bytes 10, 9 and 8 are mixed in and the product is taken
    // once. With none left no case matches and that product is skipped.
    switch (n - i) {
        case 7: h ^= std::uint64_t(p[i + 6]) << 48; [[fallthrough]];
        case 6: h ^= std::uint64_t(p[i + 5]) << 40; [[fallthrough]];
        case 5: h ^= std::uint64_t(p[i + 4]) << 32; [[fallthrough]];
        case 4: h ^= std::uint64_t(p[i + 3]) << 24; [[fallthrough]];
        case 3: h ^= std::uint64_t(p[i + 2]) << 16; [[fallthrough]];
        case 2: h ^= std::uint64_t(p[i + 1]) << 8; [[fallthrough]];
        case 1: h ^= std::uint64_t(p[i]); h *= m;
    }
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return h;
}

// With no bytes the length term is 0 and neither blocks nor tail contribute, leaving the seed and
// the last three steps. A null pointer has to be accepted with length 0.
TEST(TextHash, EmptyRangeIsTheFinalMixOfTheSeed) {
    std::uint64_t h = 0xc70f6907u;
    const std::uint64_t m = 0xc6a4a7935bd1e995ull;
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    EXPECT_EQ(zul::HashBytes(nullptr, 0), h);
    EXPECT_EQ(zul::HashText(std::string_view()), h);
    EXPECT_EQ(zul::HashText(std::u16string_view()), h);
}

TEST(TextHash, MatchesReferenceForEveryTailLength) {
    const char* text = "Web_Monitoring.HipsTask.0123456789";
    // Lengths 0 to 24 give each tail of 0 to 7 bytes after no block, one block and two blocks, and
    // end with three full blocks.
    for (std::size_t n = 0; n <= 24; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(zul::HashBytes(text, n), Reference(reinterpret_cast<const unsigned char*>(text), n, 0xc70f6907u));
    }
}

TEST(TextHash, WholeBlockKeysOf8And16Bytes) {
    // Two block-only keys, checked against the reference below and, in FixedValues, against
    // values worked out apart from this code.
    const char k8[] = "ABCDEFGH";
    // The array also holds a terminating zero, so the length is passed as 16 and not taken from
    // its size.
    const char k16[] = "ABCDEFGHIJKLMNOP";
    EXPECT_EQ(zul::HashBytes(k8, 8), Reference(reinterpret_cast<const unsigned char*>(k8), 8, 0xc70f6907u));
    EXPECT_EQ(zul::HashBytes(k16, 16), Reference(reinterpret_cast<const unsigned char*>(k16), 16, 0xc70f6907u));
    EXPECT_NE(zul::HashBytes(k8, 8), zul::HashBytes(k16, 16));
}

TEST(TextHash, WideTextHashesItsUnitsLowByteFirst) {
    const std::u16string_view wide = u"Protection";
    const std::string_view narrow = "Protection";
    unsigned char bytes[20];
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // The bytes are laid out by hand, low byte first: 'P' becomes 0x50 0x00. Ten units make 20
        // bytes, two blocks and a tail of four.
        bytes[2 * i] = static_cast<unsigned char>(wide[i] & 0xff);
        bytes[2 * i + 1] = static_cast<unsigned char>(wide[i] >> 8);
    }
    EXPECT_EQ(zul::HashText(wide), Reference(bytes, 20, 0xc70f6907u));
    EXPECT_NE(zul::HashText(wide), zul::HashText(narrow));
}

// Values worked out with an arbitrary-precision evaluation of the algorithm, independent of
// both the code under test and the reference above, so that a shared mistake cannot hide.
TEST(TextHash, FixedValues) {
    struct Case {
        std::string_view bytes;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {std::string_view(), 0x553e93901e462a6eull},
        {"a", 0x454ddee488c1ed6bull},
        {"ABCDEFGH", 0x34ea1c506eb2b762ull},
        {"ABCDEFGHIJKLMNOP", 0x81655cbb2ade31c1ull},
        {"Web_Monitoring", 0x926c7d98208b9d36ull},
        {"Protection", 0xf22be5fcb9717b94ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(zul::HashBytes(c.bytes.data(), c.bytes.size()), c.hash);
        // Narrow text must give the very hash of its bytes, so the same number serves both
        // functions.
        EXPECT_EQ(zul::HashText(c.bytes), c.hash);
    }
    EXPECT_EQ(zul::HashText(std::u16string_view(u"Protection")), 0x4de32d62d4c8e432ull);
}

}  // namespace
