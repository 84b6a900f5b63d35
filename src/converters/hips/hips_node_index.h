#pragma once
// The nodes of a HIPS tree by id, for appliers that look up many nodes of one tree.
#include "converters/hips/hips_id_table.h"
#include "converters/hips/hips_tree.h"

namespace pex_settings_compatibility::hips {

// The nodes of a tree by id, as FindNode would find them (the root first, then the first node
// of an id in pre-order), so that the update pass looks each matched node up without a walk of
// the tree. Moving a node reallocates children vectors, so a move discards the index and the
// next lookup builds it again.
template <class Node>
class NodeIndex {
public:
    explicit NodeIndex(Node& root) : m_root(root) {}

    Node* Find(NodeId<Node> id) {
        if (!m_built) Build();
        Node* const* found = m_nodes.find(id);
        return found ? *found : nullptr;
    }
    // True when every id of the tree is held by one node only.
    bool Unique() {
        if (!m_built) Build();
        return !m_duplicates;
    }
    void Discard() {
        m_built = false;
        m_duplicates = false;
        m_nodes.clear();
    }
    // The node that oldId found now has newId; nothing moved. While every id of the tree is
    // unique the index follows it; otherwise it is built again on the next lookup, so that the
    // first node in pre-order keeps winning.
    void Renamed(NodeId<Node> oldId, NodeId<Node> newId, Node& node) {
        if (!m_built) return;
        Node* const* found = m_nodes.find(oldId);
        if (m_duplicates || m_nodes.contains(newId) || !found || *found != &node) {
            Discard();
            return;
        }
        m_nodes.erase(oldId);
        m_nodes.emplace(newId, &node);
    }

private:
    void Build() {
        m_nodes.reserve(CountNodesBelow(m_root) + 1);
        m_nodes.emplace(m_root.m_nID, &m_root);
        TreeIterator<Node> it(m_root);
        while (Node* node = it.Next())
            if (!m_nodes.emplace(node->m_nID, node)) m_duplicates = true;
        m_built = true;
    }

    Node& m_root;
    IdTable<NodeId<Node>, Node*> m_nodes;
    bool m_built = false;
    bool m_duplicates = false;
};

}  // namespace pex_settings_compatibility::hips
