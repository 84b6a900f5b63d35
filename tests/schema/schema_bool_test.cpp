// The schema's boolean: a byte that keeps what it was given and behaves as a bool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "schema/schema_support.h"

namespace psc = pex_settings_compatibility;

namespace {

TEST(SchemaBool, AByteKeepsItsValueAndReadsAsABool) {
    for (const std::uint8_t byte : {0, 1, 2, 0x80, 0xff}) {
        SCOPED_TRACE(byte);
        const psc::bool_t b = psc::bool_t::FromByte(byte);
        EXPECT_EQ(b.Byte(), byte);
        EXPECT_EQ(static_cast<bool>(b), byte != 0);
        EXPECT_EQ(!b, byte == 0);
        // Copies, a PolicyValue and its raw bytes keep the byte as it is.
        const psc::PolicyValue<psc::bool_t> value{b, true, false};
        psc::PolicyValue<psc::bool_t> copy{};
        copy = value;
        EXPECT_EQ(copy.value.Byte(), byte);
        std::uint8_t raw[sizeof copy];
        std::memcpy(raw, &copy, sizeof copy);
        EXPECT_EQ(raw[0], byte);
        EXPECT_EQ(raw[1], 1u);
        EXPECT_EQ(raw[2], 0u);
        // It hashes as the bool it stands for.
        EXPECT_EQ(hash_value(b), hash_value(psc::bool_t(byte != 0)));
    }
}

TEST(SchemaBool, ABoolStoresOneOrZero) {
    EXPECT_EQ(psc::bool_t().Byte(), 0u);
    EXPECT_EQ(psc::bool_t(true).Byte(), 1u);
    EXPECT_EQ(psc::bool_t(false).Byte(), 0u);
    psc::PolicyValue<psc::bool_t> v{};
    EXPECT_FALSE(v.value);
    v.value = true;
    EXPECT_EQ(v.value.Byte(), 1u);
    EXPECT_TRUE(v.value == true);
    EXPECT_TRUE(psc::bool_t::FromByte(2) == psc::bool_t(true));  // equal as bools
    static_assert(sizeof(psc::PolicyValue<psc::bool_t>) == 3);
}

}  // namespace
