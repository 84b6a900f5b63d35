/*
 * Gives new nodes and rules an id one above the largest number already present, with kind bits on
 * top. Nothing is reserved, so asking again before the new item is stored gives the same id.
 * ChildResourceIds keeps the result of one walk, so each Next whose id is used needs a Placed
 * before the following Next.
 */
#include "converters/hips/hips_ids.h"

#include "converters/hips/hips_tree.h"
#include "zul/checks.h"

namespace pex_settings_compatibility::hips {

using product::hips::ApplicationIdFlagsMask;
using product::hips::kResourceKindMask;

std::uint32_t NextResourceId(CHipsResource& subtree, std::uint32_t prefix) {
    ZUL_ASSERT_TEXT((prefix & kResourceKindMask) == prefix, "(prefix & 0xF0000000) == prefix");
    std::uint32_t next = prefix;
    TreeIterator<CHipsResource> it(subtree);
    while (const CHipsResource* node = it.Next()) {
        if (node->m_nID >= next && (node->m_nID & kResourceKindMask) == prefix) next = node->m_nID + 1;
    }
    // Under prefix 0x40000000, a node numbered 0x4FFFFFFF would push the result into the next
    // prefix.
    ZUL_ASSERT_TEXT((next & kResourceKindMask) == prefix, "(nID & 0xF0000000) == prefix");
    return next;
}

std::uint32_t NextChildResourceId(const CHipsResource& node, std::uint32_t kind) {
    // Each level adds one: a root numbered 5 with a single leaf numbered 9 gets 10 from the leaf
    // and returns 11 under the kind bits.
    std::uint32_t m = node.m_nID & ~kResourceKindMask;
    for (std::uint32_t i = node.m_vChilds.size(); i-- > 0;) {
        const std::uint32_t c = NextChildResourceId(node.m_vChilds[i], 0) & ~kResourceKindMask;
        if (c != 0 && c > m) m = c;
    }
    return (m + 1) | ((kind + 3) << 28);
}

namespace {
// Below this the counted value cannot reach the prefix bits, where the walk masks at each level.
inline constexpr std::uint32_t kCountedLimit = 0x0F000000u;
}  // namespace

std::uint32_t ChildResourceIds::Next(std::uint32_t kind) {
    if (!m_highest) {
        const std::uint32_t walked = NextChildResourceId(m_root, kind);
        const std::uint32_t masked = walked & ~kResourceKindMask;
        // Zero would wrap in the subtraction below; at the limit nothing is kept, so the next call
        // walks again.
        if (masked == 0 || masked >= kCountedLimit) return walked;
        m_highest = masked - 1;
    }
    return (*m_highest + 1) | ((kind + 3) << 28);
}

void ChildResourceIds::Placed(const CHipsResource& node) {
    if (!m_highest) return;
    std::uint32_t depth = 0;
    const CHipsResource* at = &node;
    while (at != &m_root) {
        at = at->m_pParent;
        // The depth bound ends a parent chain that loops without reaching the root.
        if (!at || ++depth >= kCountedLimit) {
            m_highest.reset();
            return;
        }
    }
    // The same sum as the walk's: number 11 at depth 2 counts as 13, so Next gives 14.
    const std::uint32_t value = (node.m_nID & ~kResourceKindMask) + depth;
    if (value >= kCountedLimit) {
        m_highest.reset();
    } else if (value > *m_highest) {
        m_highest = value;
    }
}

std::uint64_t NextApplicationId(CHipsApplication& subtree, bool group) {
    std::uint64_t next = product::hips::kFirstApplicationId;
    TreeIterator<CHipsApplication> it(subtree);
    while (const CHipsApplication* node = it.Next()) {
        const std::uint64_t id = node->m_nID;
        if (id == 1 || id == 2 || static_cast<std::int64_t>(id) < 0) continue;
        // Without the group bit 0xC0000005 counts as 0x40000005, making 0x40000006 the next number
        // for either sort.
        const std::uint64_t number = id & ~ApplicationIdFlagsMask;
        if (number >= next) next = number + 1;
    }
    ZUL_ASSERT_TEXT(0 == (next & ApplicationIdFlagsMask), "0 == (nID & ApplicationIdFlagsMask)");
    return next | (group ? ApplicationIdFlagsMask : 0);
}

std::uint32_t NextRuleId(const cVector<CHipsRuleItem>& rules, std::uint32_t kind) {
    std::uint32_t m = 0;
    for (const CHipsRuleItem& rule : rules) {
        // Kinds share one count: after a lone 0x20000004, kind 1 gives 0x40000005.
        const std::uint32_t number = rule.m_nID & 0x9FFFFFFFu;
        if (number > m) m = number;
    }
    return (m + 1) | ((kind + 1) << 29);
}

}  // namespace pex_settings_compatibility::hips
