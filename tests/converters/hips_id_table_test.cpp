// The flat id table of the HIPS indexes: every sequence of inserts, lookups and removals gives
// what a standard map gives, also where runs of keys wrap around the end of the array.
#include "converters/hips/hips_id_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using pex_settings_compatibility::hips::IdTable;

template <class Key>
void ExpectSame(const IdTable<Key, std::uint32_t>& table, const std::unordered_map<Key, std::uint32_t>& reference,
                Key keyRange) {
    ASSERT_EQ(table.size(), reference.size());
    for (Key key = 0; key < keyRange; ++key) {
        const auto it = reference.find(key);
        const std::uint32_t* found = table.find(key);
        ASSERT_EQ(found != nullptr, it != reference.end()) << key;
        ASSERT_EQ(table.contains(key), it != reference.end()) << key;
        if (found) ASSERT_EQ(*found, it->second) << key;
    }
}

// Few distinct keys in a small table make long runs that wrap; many keys make it grow.
TEST(HipsIdTableTest, BehavesAsAStandardMap) {
    struct Case {
        std::uint32_t keyRange;
        int operations;
    };
    for (const Case c : {Case{24, 3000}, Case{300, 20000}, Case{5000, 40000}}) {
        SCOPED_TRACE(c.keyRange);
        IdTable<std::uint32_t, std::uint32_t> table;
        std::unordered_map<std::uint32_t, std::uint32_t> reference;
        std::mt19937 random(c.keyRange);
        for (int i = 0; i < c.operations; ++i) {
            const std::uint32_t key = random() % c.keyRange;
            const std::uint32_t value = random();
            switch (random() % 3) {
                case 0:
                case 1:
                    ASSERT_EQ(table.emplace(key, value), reference.emplace(key, value).second) << key;
                    break;
                default:
                    ASSERT_EQ(table.erase(key), reference.erase(key) == 1) << key;
                    break;
            }
            if (i % 997 == 0) ExpectSame(table, reference, c.keyRange);
        }
        ExpectSame(table, reference, c.keyRange);
        table.clear();
        reference.clear();
        ExpectSame(table, reference, c.keyRange);
        EXPECT_TRUE(table.emplace(1, 7));
        EXPECT_EQ(*table.find(1), 7u);
    }
}

// A table that never grows past its first size holds long runs, many of them across the end of
// the array: removals there must keep every later key of the run reachable.
TEST(HipsIdTableTest, RemovalsInRunsAcrossTheEnd) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 3000; ++trial) {
        IdTable<std::uint32_t, std::uint32_t> table;
        std::unordered_map<std::uint32_t, std::uint32_t> reference;
        std::vector<std::uint32_t> held;
        for (int op = 0; op < 24; ++op) {
            if (held.size() < 7 && random() % 3 != 0) {
                const std::uint32_t key = random() % 1000;
                const bool fresh = reference.emplace(key, op).second;
                ASSERT_EQ(table.emplace(key, op), fresh);
                if (fresh) held.push_back(key);
            } else if (!held.empty()) {
                const std::size_t at = random() % held.size();
                ASSERT_TRUE(table.erase(held[at]));
                reference.erase(held[at]);
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
            }
            for (const auto& [key, value] : reference) {
                const std::uint32_t* found = table.find(key);
                ASSERT_NE(found, nullptr) << "trial " << trial << " key " << key;
                ASSERT_EQ(*found, value);
            }
            ASSERT_EQ(table.size(), reference.size());
        }
    }
}

TEST(HipsIdTableTest, HeldKeyKeepsItsValueAndValuesCanChange) {
    IdTable<std::uint64_t, std::uint32_t> table;
    EXPECT_EQ(table.find(5), nullptr);
    EXPECT_FALSE(table.erase(5));
    table.reserve(1000);
    EXPECT_TRUE(table.emplace(0x80000001ull, 1));
    EXPECT_FALSE(table.emplace(0x80000001ull, 2));
    EXPECT_EQ(*table.find(0x80000001ull), 1u);
    *table.find(0x80000001ull) = 3;
    EXPECT_EQ(*table.find(0x80000001ull), 3u);
    EXPECT_TRUE(table.emplace(0xFFFFFFFFFFFFFFFFull, 4));
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.erase(0x80000001ull));
    EXPECT_FALSE(table.contains(0x80000001ull));
    EXPECT_EQ(*table.find(0xFFFFFFFFFFFFFFFFull), 4u);
}

}  // namespace
