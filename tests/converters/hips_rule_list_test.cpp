// The rule list's growth and shrinking, and refused row access past a container's end.
#include "converters/hips/hips_rule_list.h"

#include <stdexcept>

#include "hips_test_fixture.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

using HipsRuleListTest = HipsTest;

// The expected values pin the growth rule and the failure behaviour: an append to a full list
// grows the capacity to 2 * (size + 1), and a failed allocation leaves the size as it was.
TEST_F(HipsRuleListTest, DefaultItemsAndResize) {
    cVector<CHipsRuleItem> rules;
    CHipsRuleItem* item = AppendDefaultRuleItem(rules);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_nFlags, 1u);
    EXPECT_EQ(item->m_nID, 0u);
    EXPECT_EQ(item->m_AccessFlag, 0u);
    EXPECT_EQ(rules.capacity(), 2u);
    EXPECT_EQ(ResizeRuleList(rules, 5), 0u);
    EXPECT_EQ(rules.size(), 5u);
    // Row 4 exists only through the resize, so new rows get the defaults of an appended one, not
    // plain zeros.
    EXPECT_EQ(rules[4].m_nFlags, 1u);
    EXPECT_EQ(ResizeRuleList(rules, 2), 0u);
    EXPECT_EQ(rules.size(), 2u);

    while (rules.size() < rules.capacity()) ASSERT_NE(AppendDefaultRuleItem(rules), nullptr);
    // The list is filled to its capacity first; with a free slot the append would need no growth
    // and the armed failure would not hit it.
    const std::uint32_t full = rules.size();
    root.FailAllocationNumber(1);
    EXPECT_EQ(AppendDefaultRuleItem(rules), nullptr);
    EXPECT_EQ(rules.size(), full);
    // Armed anew for the second call: the append signals failure by null, the resize by its
    // status.
    root.FailAllocationNumber(1);
    EXPECT_EQ(ResizeRuleList(rules, full + 10), 0x80000041u);
    EXPECT_EQ(rules.size(), full);
}

TEST_F(HipsRuleListTest, AccessPastTheEndIsReportedThenRefused) {
    cVector<CHipsRuleItem> rules;
    ASSERT_NE(AppendDefaultRuleItem(rules), nullptr);
    EXPECT_THROW(rules[1], std::out_of_range);
    EXPECT_EQ(reports.Count(), 1u);
    zul::types::vector_t<Hips::ApplicationGroup> groups;
    groups.push_back(Hips::ApplicationGroup{});
    EXPECT_NO_THROW(RowAt(groups, 0));
    EXPECT_THROW(RowAt(groups, 1), std::out_of_range);
    EXPECT_THROW(RowAt(groups, 7), std::out_of_range);
    // Three accesses were refused but one such report was made, so not every refusal records it.
    EXPECT_EQ(reports.CountOf("n < size()"), 1u);
}

}  // namespace
}  // namespace hips_test
