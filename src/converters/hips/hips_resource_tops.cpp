#include "converters/hips/hips_resource_tops.h"

#include "converters/hips/hips_tree.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

// The ids below the first node of the id in breadth-first order (how the packet rules find
// their roots), in pre-order; empty when there is no such node.
std::vector<std::uint32_t> IdsBelow(CHipsResource& root, std::uint32_t id) {
    std::vector<std::uint32_t> ids;
    CHipsResource* subtree = FindResourceBreadthFirst(root, id);
    if (!subtree) return ids;
    TreeIterator<CHipsResource> it(*subtree);
    while (const CHipsResource* node = it.Next()) ids.push_back(node->m_nID);
    return ids;
}

}  // namespace

ResourceTops::ResourceTops(CHipsResource& root) : m_root(root) { Build(); }

void ResourceTops::Build() {
    m_tops.clear();
    m_tops.reserve(CountNodesBelow(m_root));
    m_duplicates = false;
    for (CHipsResource& child : m_root.m_vChilds) {
        child.m_pParent = &m_root;
        if (!m_tops.emplace(child.m_nID, child.m_nID)) m_duplicates = true;
        TreeIterator<CHipsResource> it(child);
        while (const CHipsResource* node = it.Next()) {
            if (!m_tops.emplace(node->m_nID, child.m_nID)) m_duplicates = true;
        }
    }
}

std::optional<std::uint32_t> ResourceTops::TopOf(std::uint32_t id) const {
    const std::uint32_t* top = m_tops.find(id);
    if (!top) return std::nullopt;
    return *top;
}

ResourceTops::Snapshot ResourceTops::TakeSnapshot() const {
    return {IdsBelow(m_root, ph::kWebServiceRootId), IdsBelow(m_root, ph::kIpRangeRootId)};
}

void ResourceTops::Follow(const Snapshot& before) {
    const Snapshot after = TakeSnapshot();
    const bool services = after.webServices != before.webServices;
    const bool ranges = after.ipRanges != before.ipRanges;
    if (!services && !ranges) return;
    // With every id unique the first occurrence is the only one, so the edited subtrees can be
    // indexed again on their own; otherwise which occurrence comes first needs the whole walk.
    bool followed = !m_duplicates;
    if (followed && services) followed = Replace(ph::kWebServiceRootId, before.webServices, after.webServices);
    if (followed && ranges) followed = Replace(ph::kIpRangeRootId, before.ipRanges, after.ipRanges);
    if (!followed) Build();
}

bool ResourceTops::Replace(std::uint32_t subtreeRoot, const std::vector<std::uint32_t>& before,
                           const std::vector<std::uint32_t>& after) {
    const std::optional<std::uint32_t> top = TopOf(subtreeRoot);
    if (!top) return false;
    for (const std::uint32_t id : before) m_tops.erase(id);
    for (const std::uint32_t id : after) {
        if (!m_tops.emplace(id, *top)) return false;
    }
    return true;
}

}  // namespace pex_settings_compatibility::hips
