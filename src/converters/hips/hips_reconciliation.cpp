// Applying the compatible HIPS rows to the record: each tree's rows are matched with the nodes
// of its product tree, the match is applied, the exclusions are reconciled by content, and the
// record as it then stands is read back into rows.
#include <boost/numeric/conversion/cast.hpp>
#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_id_table.h"
#include "converters/hips/hips_ids.h"
#include "converters/hips/hips_tree.h"
#include "converters/hips/hips_interface.h"
#include "converters/hips/hips_match_appliers.h"
#include "converters/hips/hips_node_rows.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_tree_matchers.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"
#include "zul/text_hash.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

inline constexpr std::int32_t kResourceRootsLine = 1879;
inline constexpr std::int32_t kResourceParentLine = 1887;
inline constexpr std::int32_t kUserRootLine = 1890;
inline constexpr std::int32_t kTooFewRootsLine = 1896;
inline constexpr std::int32_t kPrivilegesRootLine = 1957;
inline constexpr std::int32_t kPrivilegeParentLine = 1965;
inline constexpr std::int32_t kPrivilegeRootsLine = 1969;
inline constexpr std::int32_t kGroupsLine = 2009;
inline constexpr std::int32_t kGroupParentLine = 2017;
inline constexpr std::int32_t kGroupRootsLine = 2021;
inline constexpr std::int32_t kExclusionsRootLine = 2127;
inline constexpr std::int32_t kExclusionEntryLine = 2137;

ZUL_SHARED_GATE(ResourceRootsGate)
ZUL_SHARED_GATE(ResourceParentGate)
ZUL_SHARED_GATE(UserRootGate)
ZUL_SHARED_GATE(TooFewRootsGate)
ZUL_SHARED_GATE(PrivilegesRootGate)
ZUL_SHARED_GATE(PrivilegeParentGate)
ZUL_SHARED_GATE(PrivilegeRootsGate)
ZUL_SHARED_GATE(GroupsGate)
ZUL_SHARED_GATE(GroupParentGate)
ZUL_SHARED_GATE(GroupRootsGate)
ZUL_SHARED_GATE(ExclusionsRootGate)
ZUL_SHARED_GATE(ExclusionEntryGate)

inline constexpr char16_t kExclusionName[] = u"<exclusion>";

bool SameName(const cStringObj& name, const zul::string16_t& text) {
    return name.length() == text.size() && std::equal(text.begin(), text.end(), name.c_str());
}

// The root rows of a container whose rows name their parent by index, ascending. A row that
// names a later row fails with the check of its tree.
template <class ParentOf>
std::vector<std::uint32_t> RootRows(std::size_t count, ParentOf parentOf, zul::detail::ReportGate& gate,
                                    std::int32_t line) {
    std::vector<std::uint32_t> roots;
    for (std::size_t i = count; i-- > 0;) {
        const std::uint32_t index = boost::numeric_cast<std::uint32_t>(i);
        const std::uint32_t parent = parentOf(index);
        ZUL_CHECK_GATED(gate, kConverterSource, line, parent <= index);
        if (parent == index) roots.insert(roots.begin(), index);
    }
    return roots;
}

void ReconcileResources(ReconcileContext& context, const zul::types::vector_t<zul::any_struct_t>& rows) {
    CHipsSettings& record = context.record;
    const CHipsResource* files = FindNode(record.m_resourceRoot, ph::kFileResourcesId);
    const CHipsResource* registry = FindNode(record.m_resourceRoot, ph::kRegistryResourcesId);
    ZUL_CHECK_GATED(ResourceRootsGate(), kConverterSource, kResourceRootsLine, files != nullptr && registry != nullptr);
    DumpResourceRows(context.serviceLocator, rows);

    std::vector<std::uint32_t> roots;
    for (std::size_t i = rows.size(); i-- > 0;) {
        const std::uint32_t index = boost::numeric_cast<std::uint32_t>(i);
        const Hips::ResourceBase& row = *AnyBaseCast<Hips::ResourceBase>(rows[i]);
        ZUL_CHECK_GATED(ResourceParentGate(), kConverterSource, kResourceParentLine, row.parent <= index);
        if (row.parent != index) continue;
        ZUL_CHECK_GATED(UserRootGate(), kConverterSource, kUserRootLine, !row.createdByUser);
        roots.insert(roots.begin(), index);
    }
    if (roots.size() < 2) {
        auto e = zul::detail::CheckFailed(TooFewRootsGate(), kConverterSource, kTooFewRootsLine);
        e << "roots.size() < 2";
        throw e;
    }
    // Only the two lowest roots are the product's; rows below further roots are left alone.
    std::uint32_t filesRow = roots[0];
    std::uint32_t registryRow = roots[1];
    if (SameName(registry->m_strName, AnyBaseCast<Hips::ResourceBase>(rows[roots[0]])->name)) {
        std::swap(filesRow, registryRow);
    }

    ResourceMatch filesMatch =
        MatchResourceTree(rows, record, filesRow, ph::kFileResourcesId, {}, ResourceSubtree::kFiles);
    ResourceMatch registryMatch =
        MatchResourceTree(rows, record, registryRow, ph::kRegistryResourcesId, {}, ResourceSubtree::kRegistry);
    DumpMatchResults(context.tracer, filesMatch);
    ApplyResourceMatches(filesMatch, rows, context);
    DumpMatchResults(context.tracer, registryMatch);
    ApplyResourceMatches(registryMatch, rows, context);
}

void ReconcilePrivileges(ReconcileContext& context, const zul::types::vector_t<Hips::Privilege>& rows) {
    CHipsSettings& record = context.record;
    ZUL_CHECK_GATED(PrivilegesRootGate(), kConverterSource, kPrivilegesRootLine,
                    FindNode(record.m_resourceRoot, ph::kPrivilegesRootId) != nullptr);
    DumpPrivilegeRows(context.serviceLocator, rows);
    const std::vector<std::uint32_t> roots =
        RootRows(rows.size(), [&](std::uint32_t i) { return rows[i].parent; }, PrivilegeParentGate(),
                 kPrivilegeParentLine);
    ZUL_CHECK_GATED(PrivilegeRootsGate(), kConverterSource, kPrivilegeRootsLine, roots.size() == 1);
    ResourceMatch match = MatchPrivilegeTree(rows, record, roots[0], ph::kPrivilegesRootId, {});
    DumpMatchResults(context.tracer, match);
    ApplyPrivilegeMatches(match, rows, context);
}

void ReconcileApplications(ReconcileContext& context, const zul::types::vector_t<Hips::ApplicationGroup>& groups) {
    CHipsSettings& record = context.record;
    CHipsApplication& root = record.m_applicationRoot;
    SetParentPointers(root);
    std::vector<std::uint64_t> groupIds;
    for (const char16_t* name : {ph::kTrustedGroupName, ph::kRestrictedLowGroupName, ph::kRestrictedHiGroupName,
                                 ph::kUntrustedGroupName}) {
        const CHipsApplication* group = FindGroupByName(root, name);
        ZUL_CHECK_GATED(GroupsGate(), kConverterSource, kGroupsLine, group != nullptr);
        groupIds.push_back(group->m_nID);
    }
    DumpApplicationGroupRows(context.serviceLocator, groups);
    const std::vector<std::uint32_t> roots = RootRows(
        groups.size(), [&](std::uint32_t i) { return groups[i].parent; }, GroupParentGate(), kGroupParentLine);
    ZUL_CHECK_GATED(GroupRootsGate(), kConverterSource, kGroupRootsLine, roots.size() == 4);

    std::map<std::uint64_t, std::uint64_t> prefixed{{kVirtualTopKey, root.m_nID}};
    for (std::size_t i = 0; i < roots.size(); ++i) prefixed[ApplicationKey(roots[i], kWholeGroup)] = groupIds[i];
    ApplicationMatch match = MatchApplicationTree(groups, record, kVirtualTopKey, root.m_nID, prefixed);
    DumpMatchResults(context.tracer, match);
    ApplyApplicationMatches(match, groups, context);
}

std::u16string_view View(const zul::string16_t& text) { return {text.data(), text.size()}; }
std::u16string_view View(const cStringObj& text) { return {text.c_str(), text.length()}; }

// The content by which an exclusion row stands for a node: kind, name, state, origin, path or
// key and value, and recursion. A row whose path, key or recursion changed is a different
// exclusion and replaces the node. The texts are views into the row or the node.
struct ExclusionContent {
    bool file = false;
    std::u16string_view name;
    bool enabled = false;
    bool createdByUser = false;
    std::u16string_view path;   // the file path, or the registry key path
    std::u16string_view value;  // the registry value; empty for a file
    bool recursive = false;

    bool operator==(const ExclusionContent&) const = default;

    // The name is left out: exclusions differ by what they exclude, and equal contents still
    // hash alike.
    std::uint64_t Hash() const {
        std::uint64_t h = (file ? 1u : 0u) | (enabled ? 2u : 0u) | (createdByUser ? 4u : 0u) | (recursive ? 8u : 0u);
        for (const std::u16string_view text : {path, value}) h = (h ^ zul::HashText(text)) * 0x9E3779B97F4A7C15ull;
        return h;
    }
};

// Rows of any other kind have no content and match nothing.
std::optional<ExclusionContent> ContentOf(const zul::any_struct_t& row) {
    if (!row.get() || !row.descriptor()) return std::nullopt;
    const std::uint32_t serid = static_cast<std::uint32_t>(row.descriptor()->serid);
    if (serid == Hips::FileExclusion::eIID) {
        const auto& e = *static_cast<const Hips::FileExclusion*>(row.get());
        return ExclusionContent{true, View(e.name), e.enabled, e.createdByUser, View(e.path), {}, e.recursive};
    }
    if (serid == Hips::RegKeyExclusion::eIID) {
        const auto& e = *static_cast<const Hips::RegKeyExclusion*>(row.get());
        return ExclusionContent{false,          View(e.name),      e.enabled,  e.createdByUser,
                                View(e.keyPath), View(e.keyValue), e.recursive};
    }
    return std::nullopt;
}

// The content of the row the node reads as (ConvertExclusionNode), without making the row. A
// node that gives no row fails as its conversion does.
ExclusionContent ContentOf(zul::IServiceLocator* serviceLocator, const CHipsResource& node) {
    const zul::SerializableObject* data = node.m_data.get();
    const bool enabled = (node.m_nFlags & ph::kResourceEnabled) != 0;
    const bool createdByUser = (node.m_nID & ph::kUserResourcePrefix) != 0;
    if (const cFileResource* file = data ? tessel::RecordCast<cFileResource>(data) : nullptr) {
        return {true, View(node.m_strName), enabled, createdByUser, View(file->m_path), {}, file->m_recursive != 0};
    }
    if (const cRegKeyResource* reg = data ? tessel::RecordCast<cRegKeyResource>(data) : nullptr) {
        return {false,
                View(node.m_strName),
                enabled,
                createdByUser,
                View(reg->m_keyPath),
                View(reg->m_valueName),
                reg->m_recursive != 0};
    }
    ConvertExclusionNode(serviceLocator, node);  // throws: no data record, or one of another type
    throw zul::detail::CheckFailed(ExclusionEntryGate(), kConverterSource, kExclusionEntryLine);
}

// The rows by content: the lowest index of a content, as a node takes it whether or not an
// earlier node took it already. One table of hashes, each with its rows in ascending order, so
// no key is copied and a lookup probes once.
class RowsByContent {
public:
    explicit RowsByContent(const zul::types::vector_t<zul::any_struct_t>& rows)
        : m_contents(rows.size()), m_next(rows.size(), kEnd) {
        m_first.reserve(rows.size());
        std::vector<std::uint64_t> hashes(rows.size(), 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            m_contents[i] = ContentOf(rows[i]);
            if (m_contents[i]) hashes[i] = m_contents[i]->Hash();
        }
        // From the last row down, each row goes to the front of its hash's chain.
        for (std::size_t i = rows.size(); i-- > 0;) {
            if (i >= kAhead) m_first.prefetch(hashes[i - kAhead]);
            if (!m_contents[i]) continue;
            const std::uint64_t hash = hashes[i];
            if (std::size_t* head = m_first.find(hash)) {
                m_next[i] = *head;
                *head = i;
            } else {
                m_first.emplace(hash, i);
            }
        }
    }

    // The hash is the content's (ExclusionContent::Hash), had by the caller.
    std::optional<std::size_t> Find(const ExclusionContent& content, std::uint64_t hash) const {
        const std::size_t* head = m_first.find(hash);
        for (std::size_t i = head ? *head : kEnd; i != kEnd; i = m_next[i]) {
            if (*m_contents[i] == content) return i;
        }
        return std::nullopt;
    }

    void Prefetch(std::uint64_t hash) const { m_first.prefetch(hash); }

    // How many rows or nodes ahead their slots are loaded.
    static constexpr std::size_t kAhead = 8;

private:
    static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

    std::vector<std::optional<ExclusionContent>> m_contents;
    IdTable<std::uint64_t, std::size_t> m_first;  // hash -> its lowest row
    std::vector<std::size_t> m_next;              // row -> the next row of its hash, or kEnd
};

// Removes the nodes of the ids, as RemoveNode one id after the other would. When every id is
// that of one node only and a direct child of the exclusions root (how the product keeps its
// exclusions), the children are compacted in one pass; otherwise each is removed on its own.
void RemoveExclusionNodes(CHipsSettings& record, const std::vector<std::uint32_t>& removed) {
    if (removed.empty()) return;
    CHipsResource* exclusions = FindNode(record.m_resourceRoot, ph::kExclusionsRootId);
    // The removed ids, each with how often it occurs in the whole tree once that is counted.
    IdTable<std::uint32_t, std::uint32_t> ids;
    ids.reserve(removed.size());
    bool distinct = true;
    for (const std::uint32_t id : removed) distinct = ids.emplace(id, 0) && distinct;
    bool batch = exclusions != nullptr && exclusions != &record.m_resourceRoot && distinct;
    std::size_t children = 0;
    if (batch) {
        for (const CHipsResource& child : exclusions->m_vChilds) children += ids.contains(child.m_nID) ? 1 : 0;
        batch = children == ids.size();
    }
    if (batch) {
        // Only ids held once in the whole tree are batched.
        const auto count = [&](std::uint32_t id) {
            if (std::uint32_t* times = ids.find(id)) ++*times;
        };
        count(record.m_resourceRoot.m_nID);
        TreeIterator<CHipsResource> it(record.m_resourceRoot);
        while (const CHipsResource* node = it.Next()) count(node->m_nID);
        for (const std::uint32_t id : removed) batch = batch && *ids.find(id) == 1;
    }
    if (!batch) {
        for (const std::uint32_t id : removed) RemoveNode(record.m_resourceRoot, id);
        return;
    }
    ZUL_ASSERT_SHARED(tree_detail::ParentPtrGate(), IsParentPtrValid(*exclusions), "IsParentPtrValid()");
    RemoveChildrenWhere(*exclusions, [&](const CHipsResource& child) { return ids.contains(child.m_nID); });
}

void ReconcileExclusions(ReconcileContext& context, const zul::types::vector_t<zul::any_struct_t>& rows) {
    CHipsSettings& record = context.record;
    CHipsResource* exclusions = FindNode(record.m_resourceRoot, ph::kExclusionsRootId);
    ZUL_CHECK_GATED(ExclusionsRootGate(), kConverterSource, kExclusionsRootLine, exclusions != nullptr);
    if (rows.empty()) return;

    // The rows no node took, ascending.
    std::vector<bool> taken(rows.size(), false);
    const RowsByContent byContent(rows);
    // The nodes below the root breadth-first with their contents; nothing is changed before
    // every node read, so one that gives no content fails before any lookup.
    struct Visited {
        std::uint32_t id;
        ExclusionContent content;
        std::uint64_t hash;
    };
    std::vector<Visited> visited;
    visited.reserve(exclusions->m_vChilds.size());
    std::deque<const CHipsResource*> queue{exclusions};
    while (!queue.empty()) {
        const CHipsResource* node = queue.front();
        queue.pop_front();
        ZUL_CHECK_GATED(ExclusionEntryGate(), kConverterSource, kExclusionEntryLine, node != nullptr);
        if (node != exclusions) {
            const ExclusionContent content = ContentOf(context.serviceLocator, *node);
            visited.push_back({node->m_nID, content, content.Hash()});
        }
        for (const CHipsResource& child : node->m_vChilds) queue.push_back(&child);
    }
    std::vector<std::uint32_t> removed;
    for (std::size_t i = 0; i < visited.size(); ++i) {
        if (i + RowsByContent::kAhead < visited.size()) byContent.Prefetch(visited[i + RowsByContent::kAhead].hash);
        if (const auto row = byContent.Find(visited[i].content, visited[i].hash)) {
            taken[*row] = true;
        } else {
            removed.push_back(visited[i].id);
        }
    }
    RemoveExclusionNodes(record, removed);
    if (std::find(taken.begin(), taken.end(), false) == taken.end()) return;
    // Appending below the exclusions root moves its children, never the root itself, and the ids
    // given out only grow: the root and the next id are had once, not searched per row.
    CHipsResource* parent = FindNode(record.m_resourceRoot, ph::kExclusionsRootId);
    ZUL_CHECK_GATED(ExclusionsRootGate(), kConverterSource, kExclusionsRootLine, parent != nullptr);
    std::uint32_t nextId = NextResourceId(record.m_resourceRoot, ph::kUserResourcePrefix);
    // A row of the product's origin renumbers its node: those ids are counted on as well.
    ChildResourceIds childIds(record.m_resourceRoot);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (taken[i]) continue;
        // Named from its row at once where the row has a name: the copy below then keeps it.
        const Hips::ExclusionBase* base = AnyBaseCast<Hips::ExclusionBase>(rows[i]);
        const std::u16string_view name = base && !base->name.empty() ? View(base->name) : kExclusionName;
        CHipsResource* node = AppendResourceWithNextId(record, *parent, ph::kResourceEnabled, name, nextId);
        if (!node) throw zul::bad_alloc();
        childIds.Placed(*node);
        CopyExclusionRow(record, *node, rows[i], &childIds);
        // The row may give the node an id of the other kind; the next one stays above it.
        if ((node->m_nID & ph::kResourceKindMask) == ph::kUserResourcePrefix && node->m_nID >= nextId)
            nextId = node->m_nID + 1;
    }
}

}  // namespace

HipsCompatibleTrees ReconcileHipsSettings(zul::IServiceLocator* serviceLocator, CHipsSettings& record,
                                          const Hips::HipsSettings& settings) {
    ReconcileContext context{serviceLocator, MatchTracer(GetTracer(serviceLocator)), record, {}, {}};
    ReconcileResources(context, settings.resources.value);
    ReconcilePrivileges(context, settings.privileges.value);
    // The packet rules and the exclusions edit the resource tree without the index.
    context.resourceNodes.reset();
    ReconcileApplications(context, settings.appGroups.value);
    ReconcileExclusions(context, settings.exclusions.value);
    HipsCompatibleTrees trees;
    BuildCompatibleHipsTrees(trees, serviceLocator, record);
    return trees;
}

}  // namespace pex_settings_compatibility::hips
