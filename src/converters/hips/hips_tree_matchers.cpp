/*
 * Presents rows and product nodes to MatchTree as callbacks over 64-bit keys and ids, with one
 * entry function per tree. Each entry finds its product root, indexes that subtree by id and
 * derives child lists from the rows' parent indexes, so the callbacks mostly do lookups. Resource
 * and privilege rows share MatchResources, which widens the 32-bit pairs and narrows the result;
 * application keys are 64-bit already and go straight through. The callbacks hold references to
 * locals of the entry, so they are valid just for the duration of the match, during which the tree
 * must stay unedited.
 */
#include "converters/hips/hips_tree_matchers.h"

#include <boost/numeric/conversion/cast.hpp>
#include <deque>
#include <optional>

#include "bridge/tessel/string.h"
#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_tree.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

// These values are handed to the checks as their line argument next to kConverterSource, so they
// must not be adjusted when code here moves.
inline constexpr std::int32_t kFilesChildrenLine = 1905;
inline constexpr std::int32_t kChildrenLine = 1841;
inline constexpr std::int32_t kResourceEqualityLine = 1914;
inline constexpr std::int32_t kPrivilegeEqualityLine = 1973;
inline constexpr std::int32_t kApplicationChildrenLine = 2063;
inline constexpr std::int32_t kApplicationEqualityLine = 2027;

// ChildrenGate serves both the registry and the privilege tree, and ResourceEqualityGate serves
// both resource subtrees; the other gates belong to one tree each.
ZUL_SHARED_GATE(FilesChildrenGate)
ZUL_SHARED_GATE(ChildrenGate)
ZUL_SHARED_GATE(ResourceEqualityGate)
ZUL_SHARED_GATE(PrivilegeEqualityGate)
ZUL_SHARED_GATE(ApplicationChildrenGate)
ZUL_SHARED_GATE(ApplicationEqualityGate)

inline constexpr char16_t kProtectedApplications[] = u"ZRProtected applications";

// Both overloads copy by explicit length, so embedded NULs survive and product strings compare
// with row strings as one type.
std::u16string Text(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }
std::u16string Text(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }

// The nodes of a subtree by id, so that lookups while matching stay logarithmic; the tree is
// not edited while a matcher runs. The first node of an id in pre-order wins, as a search would.
template <class Node>
std::map<NodeId<Node>, Node*> IndexSubtree(Node& subtree) {
    // The subtree's own node goes in first; emplace leaves an existing entry alone, so a later
    // node with the same id cannot replace it.
    std::map<NodeId<Node>, Node*> index{{subtree.m_nID, &subtree}};
    TreeIterator<Node> it(subtree);
    while (Node* node = it.Next()) index.emplace(node->m_nID, node);
    return index;
}

template <class Node>
Node* Lookup(const std::map<NodeId<Node>, Node*>& index, NodeId<Node> id) {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

// The children of each row of a container whose rows name their parent by index: the rows
// whose parent is k, from the last row down to k + 1.
template <class ParentOf>
std::vector<std::vector<std::uint64_t>> ChildrenByParent(std::size_t count, ParentOf parentOf) {
    // With parents none, 0, 0, 1 for rows 0 to 3, the lists are {2, 1} for row 0, {3} for row 1
    // and empty for the rest.
    std::vector<std::vector<std::uint64_t>> children(count);
    for (std::size_t i = count; i-- > 0;) {
        const std::optional<std::uint32_t> parent = parentOf(i);
        // A parent must come before its child. This drops self-parenting and forward references,
        // which keeps the lists free of cycles and the index within range; numeric_cast throws if
        // a row index does not fit 32 bits.
        if (parent && *parent < i) children[*parent].push_back(boost::numeric_cast<std::uint32_t>(i));
    }
    return children;
}

// A key past the last row has no children instead of being an error.
std::vector<std::uint64_t> ChildrenAt(const std::vector<std::vector<std::uint64_t>>& children, std::uint64_t key) {
    return key < children.size() ? children[key] : std::vector<std::uint64_t>{};
}

template <class K, class V>
std::map<std::uint64_t, std::uint64_t> Widen(const std::map<K, V>& pairs) {
    return std::map<std::uint64_t, std::uint64_t>(pairs.begin(), pairs.end());
}

// The casts lose nothing, because the row keys and node ids that MatchResources feeds to the
// matcher all started as 32-bit values.
ResourceMatch Narrow(const TreeMatch<std::uint64_t, std::uint64_t>& wide) {
    ResourceMatch out;
    for (const std::uint64_t id : wide.unmatchedIds) out.unmatchedIds.insert(static_cast<std::uint32_t>(id));
    for (const std::uint64_t key : wide.unmatchedRows) out.unmatchedRows.insert(static_cast<std::uint32_t>(key));
    for (const auto& [key, id] : wide.pairs) {
        out.pairs.emplace(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(id));
    }
    return out;
}

// Resource nodes below the registry root with this flag are not shown on the compatible side.
inline constexpr std::uint32_t kHiddenRegistryResource = 0x40;

// Which children of a node take part.
enum class ChildFilter { kAll, kNotProtected, kNotHidden };

// A child refused here is not listed under its parent, so the matcher does not descend to what
// lies below it. For kNotHidden, flags 0x41 refuse the child and flags 0x01 let it through.
bool Takes(ChildFilter filter, const CHipsResource& child) {
    switch (filter) {
        case ChildFilter::kNotProtected:
            return !tessel::IsEqual(child.m_strName, kProtectedApplications,
                                    std::char_traits<char16_t>::length(kProtectedApplications));
        case ChildFilter::kNotHidden:
            return (child.m_nFlags & kHiddenRegistryResource) == 0;
        case ChildFilter::kAll:
            break;
    }
    return true;
}

// A resource-tree matcher over rows with the given parents and names.
template <class ParentOf, class NameOf>
ResourceMatch MatchResources(std::size_t rowCount, ParentOf parentOf, NameOf nameOf, CHipsSettings& record,
                             std::uint32_t rootRow, std::uint32_t rootId,
                             const std::map<std::uint32_t, std::uint32_t>& prefixed, ChildFilter filter,
                             zul::detail::ReportGate& childrenGate, std::int32_t childrenLine,
                             zul::detail::ReportGate& equalityGate, std::int32_t equalityLine) {
    CHipsResource* root = FindNode(record.m_resourceRoot, rootId);
    // The check has to precede IndexSubtree, which dereferences root.
    ZUL_CHECK_GATED(childrenGate, kConverterSource, childrenLine, root != nullptr);
    // The index also holds nodes that the filter refuses; they are kept out of the match by
    // nodeChildren, not by the index.
    const std::map<std::uint32_t, CHipsResource*> nodes = IndexSubtree(*root);
    const auto children = ChildrenByParent(rowCount, parentOf);

    MatchedTree tree;
    tree.rowChildren = [&](std::uint64_t key) { return ChildrenAt(children, key); };
    tree.nodeChildren = [&](std::uint64_t id) {
        const CHipsResource* node = Lookup(nodes, static_cast<std::uint32_t>(id));
        ZUL_CHECK_GATED(childrenGate, kConverterSource, childrenLine, node != nullptr);
        std::vector<std::uint64_t> out;
        for (const CHipsResource& child : node->m_vChilds) {
            if (Takes(filter, child)) out.push_back(child.m_nID);
        }
        return out;
    };
    // The key is passed on without a range check, so nameOf must cope with an index past the last
    // row.
    tree.rowSignature = [&](std::uint64_t key) { return nameOf(static_cast<std::size_t>(key)); };
    tree.nodeSignature = [&](std::uint64_t id) {
        const CHipsResource* node = Lookup(nodes, static_cast<std::uint32_t>(id));
        ZUL_CHECK_GATED(equalityGate, kConverterSource, equalityLine, node != nullptr);
        return Text(node->m_strName);
    };
    return Narrow(MatchTree(tree, rootRow, rootId, Widen(prefixed)));
}

}  // namespace

ResourceMatch MatchResourceTree(const zul::types::vector_t<zul::any_struct_t>& rows, CHipsSettings& record,
                                std::uint32_t rootRow, std::uint32_t rootId,
                                const std::map<std::uint32_t, std::uint32_t>& prefixed, ResourceSubtree subtree) {
    const bool files = subtree == ResourceSubtree::kFiles;
    // The cast gives null for a row that is not a ResourceBase, and both lambdas below test for
    // that.
    const auto base = [&](std::size_t i) { return AnyBaseCast<Hips::ResourceBase>(rows[i]); };
    const auto parentOf = [&](std::size_t i) -> std::optional<std::uint32_t> {
        const Hips::ResourceBase* row = base(i);
        // A row without a parent value lands in no child list, so it cannot be reached from the
        // root row.
        return row ? std::optional(row->parent) : std::nullopt;
    };
    const auto nameOf = [&](std::size_t i) {
        // The bound is tested before base(i) indexes the rows. parentOf needs no such test, since
        // ChildrenByParent calls it for existing rows.
        const Hips::ResourceBase* row = i < rows.size() ? base(i) : nullptr;
        // A row of no resource kind compares equal with no node.
        return row ? Text(row->name) : std::u16string(1, u'\0');
    };
    return MatchResources(rows.size(), parentOf, nameOf, record, rootRow, rootId, prefixed,
                          files ? ChildFilter::kNotProtected : ChildFilter::kNotHidden,
                          files ? FilesChildrenGate() : ChildrenGate(), files ? kFilesChildrenLine : kChildrenLine,
                          ResourceEqualityGate(),
                          kResourceEqualityLine);
}

// The rows have a single concrete type, so no cast is needed and each one has a parent and a name.
// No node is filtered out.
ResourceMatch MatchPrivilegeTree(const zul::types::vector_t<Hips::Privilege>& rows, CHipsSettings& record,
                                 std::uint32_t rootRow, std::uint32_t rootId,
                                 const std::map<std::uint32_t, std::uint32_t>& prefixed) {
    const auto parentOf = [&](std::size_t i) -> std::optional<std::uint32_t> { return rows[i].parent; };
    const auto nameOf = [&](std::size_t i) {
        return i < rows.size() ? Text(rows[i].name) : std::u16string(1, u'\0');
    };
    return MatchResources(rows.size(), parentOf, nameOf, record, rootRow, rootId, prefixed, ChildFilter::kAll, ChildrenGate(),
                          kChildrenLine, PrivilegeEqualityGate(), kPrivilegeEqualityLine);
}

ApplicationMatch MatchApplicationTree(const zul::types::vector_t<Hips::ApplicationGroup>& groups,
                                      CHipsSettings& record, std::uint64_t topKey, std::uint64_t rootId,
                                      const std::map<std::uint64_t, std::uint64_t>& prefixed) {
    CHipsApplication& treeRoot = record.m_applicationRoot;
    // The special-node test reads the parent pointers.
    SetParentPointers(treeRoot);
    CHipsApplication* root = FindNode(treeRoot, rootId);
    ZUL_CHECK_GATED(ApplicationChildrenGate(), kConverterSource, kApplicationChildrenLine, root != nullptr);
    const std::map<std::uint64_t, CHipsApplication*> nodes = IndexSubtree(*root);
    const auto subgroups = ChildrenByParent(groups.size(), [&](std::size_t g) -> std::optional<std::uint32_t> {
        return groups[g].parent;
    });
    // Two parallel lists taken from prefixed, in ascending key order and without the top's own
    // entry. They replace the parent links at the top level, on the row side as well as the node
    // side.
    std::vector<std::uint64_t> rootGroups;
    std::vector<std::uint64_t> rootGroupIds;
    for (const auto& [key, id] : prefixed) {
        if (key == topKey) continue;
        rootGroups.push_back(key);
        rootGroupIds.push_back(id);
    }

    MatchedTree tree;
    tree.rowChildren = [&](std::uint64_t key) {
        // This must come before the key is split: kVirtualTopKey reads as a whole group with index
        // 0xFFFFFFFF, which would fail the range test and give no children.
        if (key == topKey) return rootGroups;
        std::vector<std::uint64_t> out;
        if (ApplicationOfKey(key) != kWholeGroup) return out;
        const std::uint32_t g = GroupOfKey(key);
        if (g >= groups.size()) return out;
        // Applications come first, then subgroups, both from the highest index down. Group 0 with
        // two applications and subgroups 1 and 4 gives application 1, application 0, group 4,
        // group 1.
        for (std::size_t i = groups[g].applications.size(); i-- > 0;) {
            out.push_back(ApplicationKey(g, boost::numeric_cast<std::uint32_t>(i)));
        }
        for (const std::uint64_t sub : subgroups[g]) out.push_back(ApplicationKey(static_cast<std::uint32_t>(sub), kWholeGroup));
        return out;
    };
    tree.nodeChildren = [&](std::uint64_t id) {
        const CHipsApplication* node = Lookup(nodes, id);
        ZUL_CHECK_GATED(ApplicationChildrenGate(), kConverterSource, kApplicationChildrenLine, node != nullptr);
        // The root answers with the prefixed ids alone, so its other children in the product tree
        // take no part in the match.
        if (id == rootId) return rootGroupIds;
        std::vector<std::uint64_t> out;
        for (const CHipsApplication& child : node->m_vChilds) {
            if (!IsSpecialApplicationNode(child)) out.push_back(child.m_nID);
        }
        return out;
    };
    // Kinds must agree: a group compares by name, an application by its hash.
    const auto hashText = [](std::uint64_t hash) {
        // The letter is followed by the hash as four 16-bit units, highest first:
        // 0x0001000200030004 becomes 'A', 1, 2, 3, 4. Zero units are kept, so the length is always
        // five.
        std::u16string out(1, u'A');
        for (int shift = 48; shift >= 0; shift -= 16) out.push_back(static_cast<char16_t>(hash >> shift));
        return out;
    };
    tree.rowSignature = [&](std::uint64_t key) {
        const std::uint32_t g = GroupOfKey(key);
        const std::uint32_t a = ApplicationOfKey(key);
        // Node signatures start with 'G' or 'A', so the lone NUL equals none of them. The group
        // test also protects the indexing of groups below.
        if (key == topKey || g >= groups.size()) return std::u16string(1, u'\0');
        if (a == kWholeGroup) return u"G" + Text(groups[g].name);
        if (a >= groups[g].applications.size()) return std::u16string(1, u'\0');
        return hashText(static_cast<std::uint64_t>(groups[g].applications[a].hash));
    };
    tree.nodeSignature = [&](std::uint64_t id) {
        const CHipsApplication* node = Lookup(nodes, id);
        ZUL_CHECK_GATED(ApplicationEqualityGate(), kConverterSource, kApplicationEqualityLine, node != nullptr);
        // The id decides the kind here, as the key's high half does for rows. An application's
        // name is not compared, so a renamed one with the same hash still matches.
        if (ph::IsGroupId(node->m_nID)) return u"G" + Text(node->m_strName);
        return hashText(node->m_qwHash);
    };
    return MatchTree(tree, topKey, rootId, prefixed);
}

}  // namespace pex_settings_compatibility::hips
