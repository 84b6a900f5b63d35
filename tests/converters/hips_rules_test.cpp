// The HIPS rule tables in the directions the conversions use them.
#include "converters/hips/hips_rules.h"

#include "hips_test_fixture.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

using HipsRulesTest = HipsTest;

// The cases sit on both sides of each gap: up to 30 the values agree, 31 to 42 move up by one (31
// becomes 32), and from 43 on they move up by two (43 becomes 45).
TEST_F(HipsRulesTest, PrivilegeTypesSkipTheProductValues31And44) {
    struct Case {
        std::uint32_t compatible;
        std::uint32_t product;
    };
    for (const Case& c : {Case{0, 0}, Case{30, 30}, Case{31, 32}, Case{42, 43}, Case{43, 45}, Case{51, 53}}) {
        EXPECT_EQ(ConvertEnum(kPrivilegeTypeRules, static_cast<Hips::PrivilegeType>(c.compatible)), c.product)
            << c.compatible;
    }
    // The argument's type picks the direction: a plain integer is a product value, an enum a
    // compatible one. Neither a gap nor a value past the last row is mapped.
    EXPECT_THROW(ConvertEnum(kPrivilegeTypeRules, std::uint32_t{31}), zul::CheckFailedException);
    EXPECT_THROW(ConvertEnum(kPrivilegeTypeRules, static_cast<Hips::PrivilegeType>(52)), zul::CheckFailedException);
}

TEST_F(HipsRulesTest, SubnetIcmpAndPermissionTables) {
    EXPECT_EQ(ConvertEnum(kSubnetTypeRules, static_cast<Hips::SubnetType>(1)), 51u);
    EXPECT_THROW(ConvertEnum(kSubnetTypeRules, static_cast<Hips::SubnetType>(3)), zul::CheckFailedException);
    // Product ICMP codes are eight bits wide, so the argument must be a std::uint8_t.
    EXPECT_EQ(static_cast<std::uint32_t>(ConvertEnum(kIcmpCodeRules, std::uint8_t{2})), 2u);
    EXPECT_EQ(ConvertEnum(kIcmpCodeRules, static_cast<Hips::ICMPCode>(1)), std::uint8_t{1});
    EXPECT_THROW(ConvertEnum(kIcmpCodeRules, std::uint8_t{3}), zul::CheckFailedException);
    // Indexed by product field; the values are swapped within each pair, so field 0 gives 2 and
    // field 1 gives 1.
    const std::uint32_t types[] = {2, 1, 4, 3};
    for (std::uint32_t field = 0; field < 4; ++field) {
        EXPECT_EQ(static_cast<std::uint32_t>(ConvertEnum(kPermissionTypeRules, field)), types[field]) << field;
    }
}

}  // namespace
}  // namespace hips_test
