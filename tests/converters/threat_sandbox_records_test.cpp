// The sandbox and prevention records as the host registers them, and the assignment rules of the
// sandbox's server address, which other records hold in a list.
#include <gtest/gtest.h>

#include "../support/record_group_checks.h"
#include "product/threat/prevention_records.h"
#include "product/threat/sandbox_records.h"
#include "threat_scan_fixture.h"

namespace threat_test {
namespace {

// Both groups are compared table against table, and an empty result means no disagreement. The
// count of seven is pinned separately, so adding or removing a sandbox record means changing this
// test too.
TEST(ThreatSandboxRecords, EveryRecordOfBothGroupsIsRegisteredWithADescriptorOfItsLayout) {
    EXPECT_TRUE(
        test_support::CheckRecordGroup(tessel::registry::kSandboxTypes, tessel::descriptors::kSandboxDescriptors)
            .empty());
    EXPECT_EQ(std::size(tessel::registry::kSandboxTypes), 7u);
    EXPECT_TRUE(
        test_support::CheckRecordGroup(tessel::registry::kPreventionTypes, tessel::descriptors::kPreventionDescriptors)
            .empty());
}

class ServerAddressAssign : public ThreatScanTest {
protected:
    // Host and port differ between the two sides (443 against 1, "sandbox.example" against "old"),
    // so a copied field and an untouched one can't be confused.
    ServerAddressAssign() {
        source.m_host = zul::string8_t("sandbox.example");
        source.m_port = 443;
        source.m_policy.m_locked[0] = 0x5;
        target.m_host = zul::string8_t("old");
        target.m_port = 1;
    }
    cSandboxServerAddress source;
    cSandboxServerAddress target;
};

TEST_F(ServerAddressAssign, ASourceOfItsTypeCopiesBothBitmapsTheHostAndThePort) {
    EXPECT_TRUE(source.object()->isBasedOn(0x2eadd883u));
    EXPECT_TRUE(source.object()->isBasedOn(0x600u));
    EXPECT_TRUE(source.object()->isBasedOn(0xffffffffu));
    EXPECT_EQ(target.Assign(source), tessel::errOK);
    EXPECT_EQ(std::string(target.m_host.data(), target.m_host.size()), "sandbox.example");
    EXPECT_EQ(target.m_port, 443u);
    EXPECT_EQ(target.m_policy.m_locked[0], 0x5u);
}

TEST_F(ServerAddressAssign, AnotherSettingsRecordGivesOnlyItsBitmapsAndAnyOtherRecordIsRefused) {
    cSandboxResponseSettings settings;
    settings.m_policy.m_mandatory[1] = 0x9;
    // With the second argument true, a record of another type is refused outright; the default
    // call further down accepts the same record and takes its bitmaps.
    EXPECT_EQ(target.Assign(*settings.object(), true), static_cast<tERROR>(0x800000c0u));
    EXPECT_EQ(target.m_policy.m_mandatory[1], 0u);
    EXPECT_EQ(target.Assign(*settings.object(), false, true), tessel::errOK);  // check only
    EXPECT_EQ(target.m_policy.m_mandatory[1], 0u);
    EXPECT_EQ(target.Assign(*settings.object()), tessel::errOK);
    EXPECT_EQ(target.m_policy.m_mandatory[1], 0x9u);
    // The settings record has no host to give, so the target keeps its own.
    EXPECT_EQ(std::string(target.m_host.data(), target.m_host.size()), "old");

    // This record fails even without the strict argument, and with a different code from the
    // strict refusal above.
    cTmProfile notSettings(0);
    EXPECT_EQ(target.Assign(*notSettings.object()), static_cast<tERROR>(0x8000005du));
    EXPECT_EQ(target.Assign(source, false, true), tessel::errOK);  // check only: nothing copied
    EXPECT_EQ(target.m_port, 1u);
}

}  // namespace
}  // namespace threat_test
