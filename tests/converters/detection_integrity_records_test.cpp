// The integrity monitor and light agent records as the host registers them: the values a rule
// is built with, and the assignment rules of the list elements.
#include <gtest/gtest.h>

#include "../support/record_group_checks.h"
#include "integrity_test_fixture.h"
#include "product/detection/plavo_records.h"

namespace threat_test {
namespace {

// Each group is checked in the same way: the table of registered types is held against the table
// of layout descriptors, and an empty result is the pass. A change to one table therefore has to
// be matched in the other.
TEST(DetectionIntegrityRecords, EveryRecordIsRegisteredWithADescriptorOfItsLayout) {
    EXPECT_TRUE(
        test_support::CheckRecordGroup(tessel::registry::kIntegrityTypes, tessel::descriptors::kIntegrityDescriptors)
            .empty());
    EXPECT_TRUE(
        test_support::CheckRecordGroup(tessel::registry::kPlavoTypes, tessel::descriptors::kPlavoDescriptors).empty());
}

class IntegrityElementAssign : public ThreatScanTest {};

TEST_F(IntegrityElementAssign, ANewRuleCarriesTheBuiltValues) {
    ProductIntegrityMonitorRule rule;
    EXPECT_EQ(rule.m_enabled, 1u);
    EXPECT_EQ(rule.m_severity, 0u);
    EXPECT_EQ(rule.m_fileScope.m_hashMode, 0u);
    // The file scope and the registry scope start from different masks, so one shared default for
    // both would fail here.
    EXPECT_EQ(rule.m_fileScope.m_modificationMask, 0x3effe1fu);
    EXPECT_EQ(rule.m_registryScope.m_modificationMask, 0x2001efu);
    EXPECT_EQ(rule.m_denyOperations, 0u);
    EXPECT_TRUE(rule.m_fileScope.m_includes.empty());
    // A rule does not answer to 0x600, while the certificate record below does. The difference
    // goes with their Assign results: the certificate accepts bitmaps from another settings
    // record, the rule accepts nothing from one.
    EXPECT_FALSE(rule.object()->isBasedOn(0x600u));
    EXPECT_TRUE(rule.object()->isBasedOn(0xffffffffu));
}

TEST_F(IntegrityElementAssign, ARuleCopiesBothScopesDeepAndRefusesAnyOtherRecord) {
    ProductIntegrityMonitorRule source;
    FillFullRule(source, u"r", 2);
    ProductIntegrityMonitorRule target;
    EXPECT_EQ(target.Assign(source), tessel::errOK);
    EXPECT_EQ(U(target.m_id), u"r");
    EXPECT_EQ(target.m_severity, 2u);
    EXPECT_EQ(target.m_denyOperations, 1u);
    EXPECT_EQ(Paths(target.m_fileScope.m_includes), Paths(source.m_fileScope.m_includes));
    EXPECT_EQ(Texts(target.m_registryScope.m_trustedLogins), (std::vector<std::u16string>{u"svc"}));
    ASSERT_EQ(target.m_registryScope.m_includes.size(), 1u);
    EXPECT_EQ(U(target.m_registryScope.m_includes[0].m_mask), u"Shell");
    // The copy owns its strings: changing the source leaves it.
    SetText(source.m_fileScope.m_includes[0].m_path, u"changed");
    EXPECT_EQ(U(target.m_fileScope.m_includes[0].m_path), u"C:\\Windows\\System32");

    ProductFileMonitoringScope other;
    // With true as the second argument a record of another type gives 0x800000c0. Without it the
    // rule still refuses, but with 0x8000005d. The severity is still 2 afterwards, so neither
    // refusal overwrote it.
    EXPECT_EQ(target.Assign(*other.object(), true), static_cast<tERROR>(0x800000c0u));
    EXPECT_EQ(target.Assign(*other.object()), static_cast<tERROR>(0x8000005du));
    EXPECT_EQ(target.m_severity, 2u);
}

TEST_F(IntegrityElementAssign, ACertificateCopiesItsBytesAndTakesOnlyBitmapsFromAnotherSettingsRecord) {
    ProductPlavoCertificate source;
    // push_back returns 0 on success. The loop asserts each byte because the size of 3 checked
    // later depends on all of them.
    for (const std::uint8_t b : {1, 2, 3}) ASSERT_EQ(source.m_bytes.push_back(b), 0u);
    source.m_policy.m_locked[0] = 0x5;
    ProductPlavoCertificate target;
    EXPECT_TRUE(source.object()->isBasedOn(0xc1dc70d3u));
    EXPECT_TRUE(source.object()->isBasedOn(0x600u));
    EXPECT_EQ(target.Assign(source), tessel::errOK);
    EXPECT_EQ(target.m_bytes.size(), 3u);
    EXPECT_EQ(target.m_policy.m_locked[0], 0x5u);

    ProductPlavoTags other;
    other.m_policy.m_mandatory[0] = 0x9;
    EXPECT_EQ(target.Assign(*other.object(), true), static_cast<tERROR>(0x800000c0u));
    // Without the strict argument this call succeeds where the rule's failed: the mandatory bitmap
    // 0x9 arrives from the tags record, and the three certificate bytes stay as they were.
    EXPECT_EQ(target.Assign(*other.object()), tessel::errOK);
    EXPECT_EQ(target.m_policy.m_mandatory[0], 0x9u);
    EXPECT_EQ(target.m_bytes.size(), 3u);
}

}  // namespace
}  // namespace threat_test
