#pragma once
// Pairing of compatible rows with the nodes of a HIPS tree. The rows carry no ids, so a node is
// recognised by what it shows: equal names (or hashes) at the leaves, then anywhere, then by the
// shape of its children; what is left is paired in key order. Unchanged nodes keep their ids;
// only surplus rows become new nodes and only surplus nodes are removed or disabled.
//
// The pairing is one-to-one: pairing a row with a node that already has a partner unpairs that
// partner (it goes back to the unmatched rows), and a row paired again frees its former node.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pex_settings_compatibility::hips {

// The result: when the matcher returns, at most one of the two sets is non-empty.
template <class Key, class Id>
struct TreeMatch {
    std::set<Id> unmatchedIds;
    std::set<Key> unmatchedRows;
    std::map<Key, Id> pairs;
};

// One tree as the generic matcher sees it, keys and ids widened to 64 bits (their order is
// that of the unsigned values). Rows and nodes compare equal when their signatures are equal.
struct MatchedTree {
    std::function<std::vector<std::uint64_t>(std::uint64_t)> rowChildren;
    // Fails (with the tree's check) when the node is missing.
    std::function<std::vector<std::uint64_t>(std::uint64_t)> nodeChildren;
    std::function<std::u16string(std::uint64_t)> rowSignature;
    std::function<std::u16string(std::uint64_t)> nodeSignature;
};

// The matcher over a tree from the root row key and the root node id, with pairs fixed in
// advance (the roots are always paired with each other).
TreeMatch<std::uint64_t, std::uint64_t> MatchTree(const MatchedTree& tree, std::uint64_t rootKey,
                                                  std::uint64_t rootId,
                                                  const std::map<std::uint64_t, std::uint64_t>& prefixed);

}  // namespace pex_settings_compatibility::hips
