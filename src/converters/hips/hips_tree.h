#pragma once
// The elementary operations of the two HIPS trees, for resource and application nodes alike:
// the parent-pointer check and repair, lookup by id, pre-order iteration, appending and removal.
//
// Children are held by value, so appending to or removing from a children vector moves nodes:
// a node pointer taken before such an edit must not be used after it; look the node up again.
// The parent pointer is a cache: null is always valid, and the operations here repair it.
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "product/hips/hips_records.h"
#include "zul/checks.h"

namespace pex_settings_compatibility::hips {

namespace tree_detail {
ZUL_SHARED_GATE(ParentPtrGate)
ZUL_SHARED_GATE(IteratorGate)
}  // namespace tree_detail

template <class Node>
using NodeId = decltype(Node::m_nID);

// True when every child's parent pointer is null or points at its parent, over the subtree.
template <class Node>
bool IsParentPtrValid(const Node& node) {
    for (const Node& child : node.m_vChilds) {
        if (child.m_pParent != nullptr && child.m_pParent != &node) return false;
        if (!IsParentPtrValid(child)) return false;
    }
    return true;
}

// The same for the direct children only.
template <class Node>
bool ChildPointersValid(const Node& node) {
    for (const Node& child : node.m_vChilds) {
        if (child.m_pParent != nullptr && child.m_pParent != &node) return false;
    }
    return true;
}

// Sets the parent pointer of every node below node to its actual parent.
template <class Node>
void SetParentPointers(Node& node) {
    for (Node& child : node.m_vChilds) {
        child.m_pParent = &node;
        SetParentPointers(child);
    }
}

// Depth-first pre-order over the nodes below a subtree's node (the node itself is never
// returned), without recursion. Siblings reached get their parent pointer repaired.
template <class Node>
class TreeIterator {
public:
    explicit TreeIterator(Node& subtree) {
        m_stack.reserve(6);
        m_stack.push_back({&subtree, &subtree + 1, nullptr});
    }

    // The next node, or null at the end. With skipChildren the children of the node returned
    // last are passed over.
    Node* Next(bool skipChildren = false) {
        if (m_stack.empty()) return nullptr;
        const Entry top = m_stack.back();
        if (!skipChildren && !top.current->m_vChilds.empty()) {
            // Each level is checked when it is entered, so the walk stays linear.
            ZUL_ASSERT_SHARED(tree_detail::ParentPtrGate(), ChildPointersValid(*top.current), "IsParentPtrValid()");
            Node* first = top.current->m_vChilds.begin();
            first->m_pParent = top.current;
            m_stack.push_back({first, top.current->m_vChilds.end(), top.current});
            return first;
        }
        for (;;) {
            Entry& entry = m_stack.back();
            ZUL_ASSERT_SHARED(tree_detail::IteratorGate(), entry.current != entry.end, "state.node != state.end");
            ++entry.current;
            if (entry.current != entry.end) {
                if (entry.parent) entry.current->m_pParent = entry.parent;
                return entry.current;
            }
            m_stack.pop_back();
            if (m_stack.empty()) return nullptr;
        }
    }

private:
    struct Entry {
        Node* current;
        Node* end;
        Node* parent;
    };
    std::vector<Entry> m_stack;
};

// How many nodes lie below node (node itself not counted), without touching the tree: for
// indexes that size their table once before a walk.
template <class Node>
std::size_t CountNodesBelow(const Node& node) {
    std::size_t count = 0;
    std::vector<const Node*> pending{&node};
    while (!pending.empty()) {
        const Node* at = pending.back();
        pending.pop_back();
        count += at->m_vChilds.size();
        for (const Node& child : at->m_vChilds) {
            if (!child.m_vChilds.empty()) pending.push_back(&child);
        }
    }
    return count;
}

// The root itself when its id matches (parent null); else the first node with the id in
// pre-order below it, with its parent. Null when there is none.
template <class Node>
Node* FindNode(Node& root, NodeId<Node> id, Node** parent = nullptr) {
    if (parent) *parent = nullptr;
    if (root.m_nID == id) return &root;
    TreeIterator<Node> it(root);
    while (Node* node = it.Next()) {
        if (node->m_nID == id) {
            if (parent) *parent = node->m_pParent;
            return node;
        }
    }
    return nullptr;
}

template <class Node>
const Node* FindNode(const Node& root, NodeId<Node> id) {
    return FindNode(const_cast<Node&>(root), id);
}

// The parent pointers of the children of a children vector, after its nodes moved.
template <class Node>
void RepointChildren(Node& node) {
    for (Node& child : node.m_vChilds) {
        child.m_pParent = &node;
        for (Node& grandchild : child.m_vChilds) grandchild.m_pParent = &child;
    }
}

// Removes the child at index with its subtree; the others keep their order.
template <class Node>
void RemoveChildAt(Node& parent, std::uint32_t index) {
    parent.m_vChilds.erase(index);
    RepointChildren(parent);
}

// Removes the children for which removed(child) holds, with their subtrees, in one pass: the kept
// nodes move to the front in their order by their bytes, as erase moves them (a node holds no
// pointer into itself); the removed ones end at the tail, which is then destroyed.
template <class Node, class Removed>
void RemoveChildrenWhere(Node& node, Removed removed) {
    cVector<Node>& children = node.m_vChilds;
    alignas(Node) unsigned char swap[sizeof(Node)];
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < children.size(); ++i) {
        if (removed(children[i])) continue;
        if (kept != i) {
            void* front = static_cast<void*>(children.data() + kept);
            void* here = static_cast<void*>(children.data() + i);
            std::memcpy(swap, front, sizeof swap);
            std::memcpy(front, here, sizeof swap);
            std::memcpy(here, swap, sizeof swap);
        }
        ++kept;
    }
    children.truncate(kept);
    RepointChildren(node);
}

// Removes the first node with the id (pre-order) with its subtree. Nothing happens when the id
// is not found or names the root.
template <class Node>
void RemoveNode(Node& root, NodeId<Node> id) {
    Node* parent = nullptr;
    Node* node = FindNode(root, id, &parent);
    if (!node || node == &root || !parent) return;
    ZUL_ASSERT_SHARED(tree_detail::ParentPtrGate(), IsParentPtrValid(*parent), "IsParentPtrValid()");
    const std::uint32_t index = static_cast<std::uint32_t>(node - parent->m_vChilds.begin());
    RemoveChildAt(*parent, index);
}

// Appends a copy of source (with its subtree) as the last child of node; a full children vector
// grows to (n + 1) x 2 entries. Null, and node unchanged, when memory runs out.
template <class Node>
Node* AppendChild(Node& node, const Node& source) {
    const std::uint32_t before = node.m_vChilds.size();
    const Node* storage = node.m_vChilds.data();
    const tERROR rc = node.m_vChilds.push_back(source);
    if (tessel::Failed(rc)) {
        node.m_vChilds.truncate(before);
        RepointChildren(node);
        return nullptr;
    }
    Node* child = &node.m_vChilds[node.m_vChilds.size() - 1];
    if (node.m_vChilds.data() != storage) {
        // The siblings moved: their children point at where they were.
        RepointChildren(node);
    } else {
        // Nothing moved, so the siblings' pointers stand; repointing them on every append would
        // make n appends to one node cost n x n. Null pointers among them are valid as they are.
        child->m_pParent = &node;
    }
    SetParentPointers(*child);
    return child;
}

// The cached parent pointer.
inline CHipsResource* GetParent(const CHipsResource& node) { return node.m_pParent; }

// The parent of a resource node: the cached pointer, else (for any node but the tree root, id
// 1 with parent 1) the node of its parent id, which is then cached. Null when not found.
CHipsResource* GetParentNode(CHipsResource& treeRoot, CHipsResource& node);
// The same for application nodes, whose root is 0x80000001.
CHipsApplication* GetParentNode(CHipsApplication& treeRoot, CHipsApplication& node);

// The first node with the id in breadth-first order from node (node included), or null.
template <class Node>
Node* FindResourceBreadthFirst(Node& node, NodeId<Node> id) {
    if (node.m_nID == id) return &node;
    // A node is tested as it is queued: the queue order is the visiting order, so the first one
    // queued is the one a test on visiting would find, and the search stops without queuing the
    // children of the nodes between its parent and it.
    std::deque<Node*> queue{&node};
    while (!queue.empty()) {
        Node* front = queue.front();
        queue.pop_front();
        for (Node& child : front->m_vChilds) {
            if (child.m_nID == id) return &child;
            queue.push_back(&child);
        }
    }
    return nullptr;
}

// Sorts the children of node by ascending id (stable for equal ids).
void SortChildrenById(CHipsResource& node);

}  // namespace pex_settings_compatibility::hips
