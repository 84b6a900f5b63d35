/*
 * Finds a node's parent on demand and reorders siblings in trees that hold children by value. Both
 * lookups share one template and differ in node type and root id; a parent found by search is
 * cached in the node. Sorting moves nodes between slots, so it ends by renewing the pointers to
 * them.
 */
#include "converters/hips/hips_tree.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace pex_settings_compatibility::hips {
namespace {

template <class Node>
Node* ParentOf(Node& treeRoot, Node& node, NodeId<Node> rootId) {
    if (node.m_pParent) return node.m_pParent;
    // A separate node with the root's id and parent id would otherwise get treeRoot as its parent.
    if (&node == &treeRoot || (node.m_nID == rootId && node.m_nParentID == rootId)) return nullptr;
    Node* parent = FindNode(treeRoot, node.m_nParentID);
    // A node that names itself as parent has none.
    if (parent == &node) return nullptr;
    node.m_pParent = parent;
    return parent;
}

}  // namespace

CHipsResource* GetParentNode(CHipsResource& treeRoot, CHipsResource& node) {
    return ParentOf(treeRoot, node, product::hips::kResourceRootId);
}

CHipsApplication* GetParentNode(CHipsApplication& treeRoot, CHipsApplication& node) {
    return ParentOf(treeRoot, node, product::hips::kApplicationRootId);
}

void SortChildrenById(CHipsResource& node) {
    cVector<CHipsResource>& children = node.m_vChilds;
    const std::uint32_t n = children.size();
    if (n < 2) return;
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Ids 7, 3, 5 give order 1, 2, 0: order[i] is the old index of the node bound for slot i.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return children[a].m_nID < children[b].m_nID; });
    // The nodes are relocated by their bytes, as the vector itself moves them.
    std::vector<std::uint8_t> bytes(std::size_t{n} * sizeof(CHipsResource));
    for (std::uint32_t i = 0; i < n; ++i) {
        std::memcpy(bytes.data() + std::size_t{i} * sizeof(CHipsResource),
                    static_cast<const void*>(children.data() + order[i]), sizeof(CHipsResource));
    }
    // order is a permutation, so each node's bytes land in exactly one slot and its children keep
    // a single owner.
    std::memcpy(static_cast<void*>(children.data()), bytes.data(), bytes.size());
    RepointChildren(node);
}

}  // namespace pex_settings_compatibility::hips
