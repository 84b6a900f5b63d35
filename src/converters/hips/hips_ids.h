#pragma once
// Identifiers of new resources, applications and rule items. The trees and the rule list carry
// no index: each id is found by walking the whole tree or list.
#include <cstdint>

#include "product/hips/hips_records.h"

namespace pex_settings_compatibility::hips {

// The next free id with prefix (bits of 0xF0000000 only): one above the largest id of that
// prefix below the subtree's node, or the prefix itself.
std::uint32_t NextResourceId(CHipsResource& subtree, std::uint32_t prefix);
// An id above every id of the subtree with its top nibble cleared, with the prefix
// (kind + 3) << 28: kind 1 gives the prefix of resources the user created.
std::uint32_t NextChildResourceId(const CHipsResource& node, std::uint32_t kind);
// The next free application id from 0x40000000 up (groups and applications share one number
// space), with bit 31 set for a group.
std::uint64_t NextApplicationId(CHipsApplication& subtree, bool group);
// One above the largest rule number (kind bits cleared), with the kind bits (kind + 1) << 29.
std::uint32_t NextRuleId(const cVector<CHipsRuleItem>& rules, std::uint32_t kind);

}  // namespace pex_settings_compatibility::hips
