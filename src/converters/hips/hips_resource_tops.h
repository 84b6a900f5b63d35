#pragma once
// Which top-level subtree of the resource tree each resource id lies in, for the application
// rules, which classify every rule item of a node by it. One walk of the tree serves a whole
// apply: the only edits of the tree between two application nodes are those of their packet
// rules (below the web-service and IP-range roots), and the index follows them.
#include <cstdint>
#include <optional>
#include <vector>

#include "converters/hips/hips_id_table.h"
#include "product/hips/hips_records.h"

namespace pex_settings_compatibility::hips {

class ResourceTops {
public:
    // Walks the tree below root (the root itself is not indexed). Repairs the parent pointers
    // of the nodes it passes, as every walk of the tree does.
    explicit ResourceTops(CHipsResource& root);

    // The id of the ancestor directly below the tree root (the node itself at the top level)
    // of the first node with the id in pre-order; none when no node below the root has it.
    std::optional<std::uint32_t> TopOf(std::uint32_t id) const;
    bool Contains(std::uint32_t id) const { return m_tops.contains(id); }

    // The ids below the roots that packet rules edit, taken before they run.
    struct Snapshot {
        std::vector<std::uint32_t> webServices;
        std::vector<std::uint32_t> ipRanges;
    };
    Snapshot TakeSnapshot() const;
    // After the packet rules ran: the index as a fresh walk of the tree would give it.
    void Follow(const Snapshot& before);

private:
    void Build();
    // False when an id of after is already indexed elsewhere, or the subtree has no top.
    bool Replace(std::uint32_t subtreeRoot, const std::vector<std::uint32_t>& before,
                 const std::vector<std::uint32_t>& after);

    CHipsResource& m_root;
    IdTable<std::uint32_t, std::uint32_t> m_tops;
    bool m_duplicates = false;
};

}  // namespace pex_settings_compatibility::hips
