// The HIPS records as the host registers them, their defaults and their assignment rules.
#include <set>

#include "../support/record_group_checks.h"
#include "hips_test_fixture.h"
#include "host/tessel/hips_record_registration.h"

namespace hips_test {
namespace {

using HipsRecordsTest = HipsTest;

TEST_F(HipsRecordsTest, EveryRecordIsRegisteredAndDescribed) {
    const std::set<std::uint32_t> undescribed =
        test_support::CheckRecordGroup(host::HipsRecordTypes(), host::HipsRecordDescriptors());
    EXPECT_TRUE(undescribed.empty());
    struct Row {
        std::uint32_t serid;
        std::uint32_t size;
    };
    for (const Row& row :
         {Row{0xBF8D0B00u, 80}, Row{0xBF8D1300u, 168}, Row{0xBF8D0600u, 56}, Row{0xBF8D0000u, 40}, Row{0xBF8D0100u, 56},
          Row{0xBF8D0C00u, 24}, Row{0xBF8D2000u, 96}, Row{0xBF8D2100u, 48}, Row{0xBF8D1F00u, 136}, Row{0xBF8D1E00u, 24},
          Row{0xBF8D2400u, 72}, Row{0xBF8D2300u, 40}, Row{0xBF8D0F00u, 40}, Row{0xBF8D3E00u, 40}, Row{0xA100u, 56},
          Row{0xA000u, 80}, Row{0xA200u, 88}, Row{0x5D10100u, 400}}) {
        // Tells a missing type from one of the wrong size: without it a serid absent from the
        // registration would never reach the size check and the row would pass.
        bool found = false;
        for (const tessel::RecordType& t : host::HipsRecordTypes()) {
            if (t.serid == row.serid) {
                found = true;
                EXPECT_EQ(t.size, row.size) << std::hex << row.serid;
            }
        }
        EXPECT_TRUE(found) << std::hex << row.serid;
    }
}

TEST_F(HipsRecordsTest, SettingsRecordStandsOnTheFlagBitmapBase) {
    CHipsSettings s;
    EXPECT_TRUE(s.isBasedOn(0x600));
    EXPECT_TRUE(s.isBasedOn(0x200));
    EXPECT_EQ(offsetof(CHipsSettings, m_resourceRoot), 64u);
    // The id lies inside an embedded record, so its place in the settings is that record's offset
    // plus the id's offset within it.
    EXPECT_EQ(offsetof(CHipsSettings, m_applicationRoot) + offsetof(CHipsApplication, m_nID), 160u);
    EXPECT_EQ(s.m_resourceRoot.m_nFlags, 0x20u);
    cNetWatchNetwork n;
    EXPECT_EQ(n.m_options, 0x2005u);
    EXPECT_EQ(n.m_type, 3u);
}

TEST_F(HipsRecordsTest, MaskedAddressTakesThePlainAddressAndKeepsItsPrefix) {
    cIpAddress plain;
    plain.m_version = 4;
    plain.m_ipV4 = 0x0A000001;
    cIpAddressWithMask masked;
    masked.m_prefixLength = 24;
    EXPECT_TRUE(masked.isBasedOn(0xA000));
    // Assign returns 0 when it accepts the source. Given only the base part, it fills the address
    // and leaves the prefix at the 24 set before.
    EXPECT_EQ(masked.Assign(plain), 0u);
    EXPECT_EQ(masked.m_address.m_version, 4u);
    EXPECT_EQ(masked.m_address.m_ipV4, 0x0A000001u);
    EXPECT_EQ(masked.m_prefixLength, 24u);
    // The other way a plain address cannot take a masked one as its own type...
    cIpAddress back;
    EXPECT_EQ(back.Assign(masked), 0u);
    EXPECT_EQ(back.m_ipV4, 0x0A000001u);
    // ...and a strict assignment from the base only is refused.
    cIpAddressWithMask strict;
    // The second argument asks for strict assignment; the same kind of source was accepted above
    // without it.
    EXPECT_NE(strict.Assign(plain, true), 0u);
}

TEST_F(HipsRecordsTest, CheckOnlyAssignmentChangesNothing) {
    cPortRange a, b;
    b.m_first = 80;
    b.m_last = 81;
    // With the third argument set, 0 says only that the assignment would be accepted: b holds 80
    // and 81, but a keeps its initial 0.
    EXPECT_EQ(a.Assign(b, false, true), 0u);
    EXPECT_EQ(a.m_first, 0u);
}

TEST_F(HipsRecordsTest, NodeCopyTakesTheSubtreeButNotTheParentCache) {
    CHipsResource root;
    root.m_nID = root.m_nParentID = 1;
    CHipsResource* child = AddRes(root, 2, "files");
    AddRes(*child, 10, "leaf");
    GiveFile(*child, "C:\\a");
    CHipsResource copy;
    ASSERT_EQ(copy.Assign(root), 0u);
    ASSERT_EQ(copy.m_vChilds.size(), 1u);
    EXPECT_EQ(copy.m_vChilds[0].m_vChilds[0].m_nID, 10u);
    // The copy stands apart from its source, so a copied pointer would lead back into the tree of
    // root.
    EXPECT_EQ(copy.m_vChilds[0].m_pParent, nullptr);
    ASSERT_NE(copy.m_vChilds[0].m_data.get(), nullptr);
    EXPECT_NE(copy.m_vChilds[0].m_data.get(), child->m_data.get());
}

TEST_F(HipsRecordsTest, SpecialGroupIsTheSameSignExtended) {
    EXPECT_TRUE(product::hips::IsSpecialGroupA(0x8000000Au));
    // 0x8000000A read as a signed 32-bit number and widened to 64 bits gives 0xFFFFFFFF8000000A,
    // so both forms must be taken for the same group.
    EXPECT_TRUE(product::hips::IsSpecialGroupA(0xFFFFFFFF8000000Aull));
    EXPECT_TRUE(product::hips::IsGroupId(0x80000006u));
    // The widened form is not a group id, though 0x80000006 with its top bit set in 32 bits is
    // one; 0x40000001 lacks that bit and is refused too.
    EXPECT_FALSE(product::hips::IsGroupId(0xFFFFFFFF8000000Aull));
    EXPECT_FALSE(product::hips::IsGroupId(0x40000001u));
}

}  // namespace
}  // namespace hips_test
