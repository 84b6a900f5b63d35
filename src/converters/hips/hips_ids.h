#pragma once
// Identifiers of new resources, applications and rule items. The trees and the rule list carry
// no index: each id is found by walking the whole tree or list.
#include <cstdint>
#include <optional>

#include "product/hips/hips_records.h"

namespace pex_settings_compatibility::hips {

// The next free id with prefix (bits of 0xF0000000 only): one above the largest id of that
// prefix below the subtree's node, or the prefix itself.
std::uint32_t NextResourceId(CHipsResource& subtree, std::uint32_t prefix);
// An id above every id of the subtree with its top nibble cleared, with the prefix
// (kind + 3) << 28: kind 1 gives the prefix of resources the user created.
std::uint32_t NextChildResourceId(const CHipsResource& node, std::uint32_t kind);
// NextChildResourceId of a whole tree, for an apply that gives many nodes such ids: one walk,
// then counted on. Its value grows by a node's depth over its masked id (each level adds one),
// so each node that takes an id, or is added, is reported with its place; whatever the counter
// cannot follow (a broken parent chain, ids near the top of their range) makes the next call
// walk the tree again.
class ChildResourceIds {
public:
    explicit ChildResourceIds(const CHipsResource& root) : m_root(root) {}

    std::uint32_t Next(std::uint32_t kind);
    // The node, inside the tree, took a new id or was attached (without children).
    void Placed(const CHipsResource& node);
    // Nodes moved or went: the next call walks the tree.
    void Forget() { m_highest.reset(); }

private:
    const CHipsResource& m_root;
    std::optional<std::uint32_t> m_highest;  // the largest masked id plus depth
};

// The next free application id from 0x40000000 up (groups and applications share one number
// space), with bit 31 set for a group.
std::uint64_t NextApplicationId(CHipsApplication& subtree, bool group);
// One above the largest rule number (kind bits cleared), with the kind bits (kind + 1) << 29.
std::uint32_t NextRuleId(const cVector<CHipsRuleItem>& rules, std::uint32_t kind);

}  // namespace pex_settings_compatibility::hips
