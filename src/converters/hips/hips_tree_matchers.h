#pragma once
// The matcher of hips_tree_matcher.h over the three HIPS trees: the resource rows below one
// resource root, the privilege rows, and the application groups with their applications.
// Resource and privilege rows are keyed by their index; application rows by a 64-bit key whose
// low half is the group's index and whose high half is the application's index in the group,
// or 0xFFFFFFFF for the group itself (both halves all ones: the virtual top above the groups).
#include <cstdint>
#include <map>

#include "converters/hips/hips_tree_matcher.h"
#include "meta/any_ptr.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

inline constexpr std::uint32_t kWholeGroup = 0xFFFFFFFFu;
inline constexpr std::uint64_t kVirtualTopKey = ~std::uint64_t{0};

constexpr std::uint64_t ApplicationKey(std::uint32_t group, std::uint32_t application) {
    return (std::uint64_t{application} << 32) | group;
}
constexpr std::uint32_t GroupOfKey(std::uint64_t key) { return static_cast<std::uint32_t>(key); }
constexpr std::uint32_t ApplicationOfKey(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

using ResourceMatch = TreeMatch<std::uint32_t, std::uint32_t>;
using ApplicationMatch = TreeMatch<std::uint64_t, std::uint64_t>;

// Which product nodes below a resource root take part in the match.
enum class ResourceSubtree {
    // Below the file resources: all but the nodes named "ZRProtected applications" and their
    // subtrees.
    kFiles,
    // Below the registry resources: all but the nodes with flag 0x40 and their subtrees, which
    // are not shown on the compatible side and so have no rows (they would otherwise count as
    // vanished and be removed or disabled by every apply).
    kRegistry,
};

// The resource rows of the subtree of rootRow against the subtree of node rootId.
ResourceMatch MatchResourceTree(const zul::types::vector_t<zul::any_struct_t>& rows, CHipsSettings& record,
                                std::uint32_t rootRow, std::uint32_t rootId,
                                const std::map<std::uint32_t, std::uint32_t>& prefixed, ResourceSubtree subtree);
ResourceMatch MatchPrivilegeTree(const zul::types::vector_t<Hips::Privilege>& rows, CHipsSettings& record,
                                 std::uint32_t rootRow, std::uint32_t rootId,
                                 const std::map<std::uint32_t, std::uint32_t>& prefixed);
// prefixed pairs the four root group keys with their product groups; the application root
// stands for exactly those groups.
ApplicationMatch MatchApplicationTree(const zul::types::vector_t<Hips::ApplicationGroup>& groups,
                                      CHipsSettings& record, std::uint64_t topKey, std::uint64_t rootId,
                                      const std::map<std::uint64_t, std::uint64_t>& prefixed);

}  // namespace pex_settings_compatibility::hips
