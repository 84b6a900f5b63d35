/*
 * Checks the tables of settings kinds: which kinds each chain holds, in what order, and that rows
 * sharing a serid agree on their name. Two helpers walk a chain's row numbers into the one shared
 * kind table and pick out a single column, so the tests can compare a whole chain or one position
 * in it. Many expectations go by position, so a kind inserted into a chain shifts the ones behind
 * it and their indices and sizes have to move too.
 */
#include "kinds/settings_kinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace pex = pex_settings_compatibility;

template <pex::SettingsChain Chain>
std::vector<std::uint32_t> SeridsOf() {
    std::vector<std::uint32_t> serids;
    // Each row is an index into kSettingsKinds, so the result follows the chain's order and not
    // the table's.
    for (const std::size_t row : pex::kSettingsChainRows<Chain>) serids.push_back(pex::kSettingsKinds[row].serid);
    return serids;
}

template <pex::SettingsChain Chain>
std::vector<std::string> ConvertersOf() {
    std::vector<std::string> names;
    for (const std::size_t row : pex::kSettingsChainRows<Chain>) names.emplace_back(pex::kSettingsKinds[row].converter);
    return names;
}

TEST(SettingsKinds, TheChainsHoldTheirKindsInChainOrder) {
    EXPECT_EQ(SeridsOf<pex::SettingsChain::Local>(),
              (std::vector<std::uint32_t>{0x1d3e35bd, 0x852d0287, 0x44e2b601, 0x65f112df, 0xff7a5642, 0xac143572,
                                          0x9f95960a, 0x9f144e84, 0x545be00f, 0x53f7ade7, 0x2864267d}));
    EXPECT_EQ(
        SeridsOf<pex::SettingsChain::GroupTask>(),
        (std::vector<std::uint32_t>{0x57ca5a03, 0x0c7176d5, 0x16eaacfe, 0x216420bf, 0x6d67f9d1, 0x6ecf4c31, 0x7c8f791a,
                                    0x724eecdc, 0x9ffcb323, 0x97ca35c9, 0xcd89e119, 0x5a37dd50, 0xb823c531, 0x5fdce2e7,
                                    0x39a99fee, 0x1f85112e, 0xc5186368, 0x38d30edf, 0xb772c078}));
    const std::vector<std::uint32_t> console = SeridsOf<pex::SettingsChain::Console>();
    // Asserted, not expected: front(), back() and the indexing below would be undefined on a
    // shorter vector.
    ASSERT_EQ(console.size(), 25u);
    EXPECT_EQ(console.front(), 0x4b741d57u);
    EXPECT_EQ(console[1], 0xff7a5642u);
    EXPECT_EQ(console.back(), 0x339e619du);
    const std::vector<std::uint32_t> policy = SeridsOf<pex::SettingsChain::Policy>();
    ASSERT_EQ(policy.size(), 36u);
    EXPECT_EQ(policy.front(), 0x4b741d57u);
    EXPECT_EQ(policy.back(), 0xad3d1c24u);
    const std::vector<std::uint32_t> localTask = SeridsOf<pex::SettingsChain::LocalTask>();
    ASSERT_EQ(localTask.size(), 54u);
    EXPECT_EQ(localTask[3], 0x5f6490b1u);
    EXPECT_EQ(localTask.back(), 0xb772c078u);
}

TEST(SettingsKinds, OneKindHasAConverterPerChain) {
    EXPECT_EQ(ConvertersOf<pex::SettingsChain::Policy>()[20], "FileIntegrityMonitorPolicySettingsConverter");
    EXPECT_EQ(ConvertersOf<pex::SettingsChain::LocalTask>()[29], "FileIntegrityMonitorSettingsConverter");
    // The same serid at both positions while the converters differ, so a serid alone does not pick
    // a row; the chain is needed as well.
    EXPECT_EQ(SeridsOf<pex::SettingsChain::Policy>()[20], SeridsOf<pex::SettingsChain::LocalTask>()[29]);
}

TEST(SettingsKinds, EveryKindHasOneSettingsNameAndTheOnlyClassKeyIsDeviceControls) {
    std::vector<std::string> classKeyed;
    for (const pex::SettingsKindRow& row : pex::kSettingsKinds) {
        EXPECT_FALSE(row.name.empty()) << row.converter;
        if (row.classKey == "class") classKeyed.emplace_back(row.converter);
        // Compares each row with the whole table, itself included, so a kind listed once passes
        // trivially and one listed for several chains must repeat its name exactly.
        for (const pex::SettingsKindRow& other : pex::kSettingsKinds) {
            if (other.serid == row.serid) {
                EXPECT_EQ(other.name, row.name) << row.converter;
            }
        }
    }
    EXPECT_EQ(classKeyed, std::vector<std::string>{"DeviceControlSettingsConverter"});
    EXPECT_EQ(pex::SettingsKindAt(pex::SettingsKindIndex::UpdaterSettingsConverter).name, "UpdaterTaskName");
}

}  // namespace
