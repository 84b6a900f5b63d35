#include "converters/hips/hips_match_appliers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bridge/tessel_result.h"
#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_application_rules.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_ids.h"
#include "converters/hips/hips_node_index.h"
#include "converters/hips/hips_row_maps.h"
#include "converters/hips/hips_rule_list.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_text.h"
#include "converters/hips/hips_tree.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

inline constexpr std::int32_t kNoLine = 0;
inline constexpr std::int32_t kReparentMissingLine = 1855;
inline constexpr std::int32_t kReparentNoParentLine = 1860;

ZUL_SHARED_GATE(AppendParentGate)
ZUL_SHARED_GATE(ReparentMissingGate)
ZUL_SHARED_GATE(ReparentNoParentGate)
ZUL_SHARED_GATE(ReparentTargetGate)
ZUL_SHARED_GATE(MatchedNodeGate)
ZUL_SHARED_GATE(ApplicationParentGate)
ZUL_SHARED_GATE(ApplicationMoveGate)
ZUL_SHARED_GATE(RowDataGate)

inline constexpr std::uint32_t kBranchFlag = 0x100;
inline constexpr std::uint32_t kFileFlags = 0x2;
inline constexpr std::uint32_t kRegKeyFlags = 0x3;
inline constexpr char16_t kAppendedName[] = u"<append>";

bool IsCreatedId(std::uint32_t id) { return (id & ph::kUserResourcePrefix) != 0; }

// Removes the items for which drop holds; the others keep their order.
template <class Drop>
void RemoveRuleItems(cVector<CHipsRuleItem>& rules, Drop drop) {
    // One pass: each kept item is copied once to its place, the tail then cut.
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
        if (drop(rules[i])) continue;
        if (kept != i && tessel::Failed(rules[kept].Assign(rules[i]))) throw zul::bad_alloc();
        ++kept;
    }
    rules.truncate(kept);
}

// Written straight into the target: AssignWhole keeps it as it was when the text cannot be made.
// A target that holds the name already is left as it is. target is a member of record, which
// names it when the name is refused.
template <class R>
void SetName(cStringObj& target, const zul::string16_t& name, const R& record) {
    if (target.length() == name.size() && std::equal(name.begin(), name.end(), target.c_str())) return;
    RequireWholeText(name, TextField(record, &target));
    if (name.empty()) {
        target = cStringObj();
    } else if (tessel::Failed(tessel::AssignWhole(target, name))) {
        throw zul::bad_alloc();
    }
}

// Gives the node a new id of the other kind; its children and the rule items follow.
void ChangeResourceId(CHipsSettings& record, CHipsResource& node, bool createdByUser, ChildResourceIds* ids) {
    const std::uint32_t oldId = node.m_nID;
    const std::uint32_t kind = createdByUser ? 1u : 0u;
    const std::uint32_t newId = ids ? ids->Next(kind) : NextChildResourceId(record.m_resourceRoot, kind);
    node.m_nID = newId;
    if (ids) ids->Placed(node);
    for (CHipsResource& child : node.m_vChilds) child.m_nParentID = newId;
    for (CHipsRuleItem& rule : record.m_vecRules) {
        if (rule.m_nResID == oldId) rule.m_nResID = newId;
        if (rule.m_nResID2 == oldId) rule.m_nResID2 = newId;
    }
}

// A new data record of the type, starting from the node's own when it has one of that type, so
// that the fields no row carries are kept.
template <class Data, class Fill>
void SetNodeData(CHipsResource& node, Fill fill) {
    if (!node.m_data) {
        // Nothing to start from or to keep: the record is made in place (a node appended for
        // a row has none), and a fill that fails leaves the node without one, as before.
        ZUL_CHECK_RESULT_GATED(RowDataGate(), kConverterSource, kNoLine,
                               ts_zul::TesselErrorToZulResult(node.m_data.create(Data::kSerId)));
        Data* made = tessel::RecordCast<Data>(node.m_data.get());
        ZUL_CHECK_GATED(RowDataGate(), kConverterSource, kNoLine, made != nullptr);
        try {
            fill(*made);
        } catch (...) {
            node.m_data.reset();
            throw;
        }
        return;
    }
    Data data;
    if (const Data* held = tessel::RecordCast<Data>(node.m_data.get())) {
        if (tessel::Failed(data.Assign(*held))) throw zul::bad_alloc();
    }
    fill(data);
    ZUL_CHECK_RESULT_GATED(RowDataGate(), kConverterSource, kNoLine,
                           ts_zul::TesselErrorToZulResult(node.m_data.assign(*data.object())));
}

template <class Base, class FileRow, class KeyRow>
std::uint32_t CopyRow(CHipsSettings& record, CHipsResource& node, const zul::any_struct_t& row, ChildResourceIds* ids) {
    if (const Base* base = AnyBaseCast<Base>(row)) {
        SetName(node.m_strName, base->name, node);
        if (base->enabled) {
            node.m_nFlags |= ph::kResourceEnabled;
        } else {
            node.m_nFlags &= ~ph::kResourceEnabled;
        }
        if (static_cast<bool>(base->createdByUser) != IsCreatedId(node.m_nID)) {
            ChangeResourceId(record, node, base->createdByUser, ids);
        }
    }
    if (const KeyRow* key = AnyBaseCast<KeyRow>(row)) {
        node.m_nFlags |= kRegKeyFlags;
        SetNodeData<cRegKeyResource>(node, [&](cRegKeyResource& data) {
            data.m_keyPath = ToTesselString(key->keyPath, TextField(data, &data.m_keyPath));
            data.m_valueName = ToTesselString(key->keyValue, TextField(data, &data.m_valueName));
            data.m_recursive = key->recursive ? 1 : 0;
        });
    } else if (const FileRow* file = AnyBaseCast<FileRow>(row)) {
        node.m_nFlags |= kFileFlags;
        SetNodeData<cFileResource>(node, [&](cFileResource& data) {
            data.m_path = ToTesselString(file->path, TextField(data, &data.m_path));
            data.m_recursive = file->recursive ? 1 : 0;
        });
    } else {
        node.m_data.reset();
    }
    return node.m_nID;
}

template <class Node>
Node& MatchedNode(NodeIndex<Node>& index, NodeId<Node> id) {
    Node* node = index.Find(id);
    ZUL_CHECK_GATED(MatchedNodeGate(), kConverterSource, kNoLine, node != nullptr);
    return *node;
}

// Rows whose parent is matched get a node, smallest row first, until none is left whose parent
// has one. Appending a row makes its own children ready, so one ordered set of ready rows gives
// the order of a scan that starts over after every append, without rescanning.
template <class Key, class Id, class ParentOf, class Append>
void AppendMissing(TreeMatch<Key, Id>& match, ParentOf parentOf, Append append) {
    std::map<Key, std::vector<Key>> waiting;  // parent row -> unmatched rows below it
    std::set<Key> ready;
    for (const Key row : match.unmatchedRows) {
        const Key parent = parentOf(row);
        if (parent == row) continue;
        if (match.pairs.count(parent)) {
            ready.insert(row);
        } else {
            waiting[parent].push_back(row);
        }
    }
    while (!ready.empty()) {
        const Key row = *ready.begin();
        ready.erase(ready.begin());
        const Id id = append(row, match.pairs.at(parentOf(row)));
        match.pairs[row] = id;
        match.unmatchedRows.erase(row);
        if (const auto it = waiting.find(row); it != waiting.end()) {
            ready.insert(it->second.begin(), it->second.end());
            waiting.erase(it);
        }
    }
}

// A row is a branch when it is a root or a later row names it as parent.
template <class ParentOf>
std::vector<bool> Branches(std::size_t count, ParentOf parentOf) {
    std::vector<bool> branch(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t parent = parentOf(static_cast<std::uint32_t>(i));
        if (parent == i) branch[i] = true;
        if (parent < i) branch[parent] = true;
    }
    return branch;
}

template <class ParentOf, class Copy>
void AppendAndUpdate(ResourceMatch& match, std::size_t rowCount, ParentOf parentOf, ReconcileContext& context,
                     ResourceRowMap& rowIds, bool followIdChanges, ChildResourceIds* ids, Copy copy) {
    const std::vector<bool> branch = Branches(rowCount, parentOf);
    // Only appends happen until the last row has its node, and each takes the highest id of
    // its kind plus one: the next id is had from the tree once, then counted on.
    std::optional<std::uint32_t> nextId;
    bool appended = false;
    AppendMissing(match, parentOf, [&](std::uint32_t row, std::uint32_t parentId) {
        appended = true;
        return AppendResourceForRow(context, parentId, row, row < branch.size() && branch[row], nextId);
    });
    // The index the earlier trees' updates built serves while the tree stands as they left it.
    if (appended) context.resourceNodes.reset();
    if (!context.resourceNodes) context.resourceNodes.emplace(context.record.m_resourceRoot);
    NodeIndex<CHipsResource>& index = *context.resourceNodes;
    for (auto& [row, id] : match.pairs) {
        context.tracer.Line("Update " + MatchTracer::Id(id) + " <= " + MatchTracer::Row(row));
        CHipsResource& node = MatchedNode(index, id);
        rowIds[row] = id;
        const std::uint32_t newId = copy(node, row);
        if (newId != id) index.Renamed(id, newId, node);
        if (followIdChanges && newId != id) {
            context.tracer.Line("Index changed " + MatchTracer::Id(id) + " -> " + MatchTracer::Id(newId));
            id = newId;
            rowIds[row] = newId;
        }
        // A node already below its parent's node stays where it is (as ReparentResource decides),
        // without a search of the tree.
        const std::uint32_t parentId = MapAt(match.pairs, parentOf(row));
        if (node.m_nParentID == parentId || node.m_nID == parentId) continue;
        ReparentResource(context, node.m_nID, parentId);
        index.Discard();
        if (ids) ids->Forget();
    }
}

// Removes the nodes of the ids with their subtrees, in one walk: children vectors are compacted
// in place, the kept nodes in their order.
void RemoveSubtrees(CHipsResource& node, const std::unordered_set<std::uint32_t>& ids) {
    cVector<CHipsResource>& children = node.m_vChilds;
    bool removed = false;
    for (std::uint32_t i = 0; i < children.size() && !removed; ++i) removed = ids.count(children[i].m_nID) != 0;
    if (removed) {
        ZUL_ASSERT_SHARED(tree_detail::ParentPtrGate(), IsParentPtrValid(node), "IsParentPtrValid()");
        RemoveChildrenWhere(node, [&](const CHipsResource& child) { return ids.count(child.m_nID) != 0; });
    }
    for (CHipsResource& child : children) RemoveSubtrees(child, ids);
}

// What deleting the created resources and disabling the product's own, one id after the other,
// gives. When every id of the tree is held once, no id can find another node after an earlier
// one was removed: the rule items go in one pass and the nodes in one walk. Otherwise each id is
// handled on its own, as the first node of the id in pre-order decides.
void DeleteOrDisableResources(ReconcileContext& context, const std::set<std::uint32_t>& ids) {
    if (ids.empty()) return;
    CHipsResource& root = context.record.m_resourceRoot;
    if (!context.resourceNodes) context.resourceNodes.emplace(root);
    NodeIndex<CHipsResource>& nodes = *context.resourceNodes;
    if (!nodes.Unique()) {
        context.resourceNodes.reset();
        for (const std::uint32_t id : ids) {
            if (IsCreatedId(id)) {
                DeleteResource(context, id);
            } else if (CHipsResource* node = FindNode(root, id)) {
                // The product's own resources are disabled, never removed.
                node->m_nFlags &= ~ph::kResourceEnabled;
            }
        }
        return;
    }
    std::unordered_set<std::uint32_t> deleted;
    for (const std::uint32_t id : ids) {
        if (IsCreatedId(id)) {
            context.tracer.Line("Delete " + MatchTracer::Id(id));
            deleted.insert(id);
        } else if (CHipsResource* node = nodes.Find(id)) {
            // The product's own resources are disabled, never removed; one inside a removed
            // subtree goes with it.
            node->m_nFlags &= ~ph::kResourceEnabled;
        }
    }
    if (deleted.empty()) return;
    context.resourceNodes.reset();
    RemoveRuleItems(context.record.m_vecRules,
                    [&](const CHipsRuleItem& rule) { return deleted.count(rule.m_nResID) != 0; });
    // RemoveNode never removes the root.
    deleted.erase(root.m_nID);
    RemoveSubtrees(root, deleted);
}

std::uint32_t ResourceParentRow(const zul::types::vector_t<zul::any_struct_t>& rows, std::uint32_t row) {
    const Hips::ResourceBase* base = row < rows.size() ? AnyBaseCast<Hips::ResourceBase>(rows[row]) : nullptr;
    return base ? base->parent : row;
}

std::uint64_t ApplicationParentKey(const zul::types::vector_t<Hips::ApplicationGroup>& groups, std::uint64_t key) {
    if (key == kVirtualTopKey) return key;
    const std::uint32_t g = GroupOfKey(key);
    if (ApplicationOfKey(key) != kWholeGroup) return ApplicationKey(g, kWholeGroup);
    return g < groups.size() ? ApplicationKey(groups[g].parent, kWholeGroup) : key;
}

}  // namespace

std::uint32_t AppendResourceForRow(ReconcileContext& context, std::uint32_t parentId, std::uint32_t row, bool branch) {
    std::optional<std::uint32_t> nextId;
    return AppendResourceForRow(context, parentId, row, branch, nextId);
}

std::uint32_t AppendResourceForRow(ReconcileContext& context, std::uint32_t parentId, std::uint32_t row, bool branch,
                                   std::optional<std::uint32_t>& nextId) {
    CHipsResource* parent = FindNode(context.record.m_resourceRoot, parentId);
    ZUL_CHECK_GATED(AppendParentGate(), kConverterSource, kNoLine, parent != nullptr);
    const std::uint32_t flags = ph::kResourceEnabled | (branch ? kBranchFlag : 0u);
    if (!nextId) nextId = NextResourceId(context.record.m_resourceRoot, ph::kUserResourcePrefix);
    CHipsResource* node = AppendResourceWithNextId(context.record, *parent, flags, kAppendedName, *nextId);
    if (!node) throw zul::bad_alloc();
    // An id past its kind is had from the tree again, which reports it.
    nextId = *nextId + 1;
    if ((*nextId & ph::kResourceKindMask) != ph::kUserResourcePrefix) nextId.reset();
    const std::uint32_t id = node->m_nID;
    context.tracer.Line(MatchTracer::Id(id) + " <= " + MatchTracer::Row(row) + ", parent = " + MatchTracer::Id(parentId) +
                        (branch ? " BRANCH" : " LEAF"));
    return id;
}

void ReparentResource(ReconcileContext& context, std::uint32_t id, std::uint32_t newParentId) {
    CHipsResource& root = context.record.m_resourceRoot;
    CHipsResource* parent = nullptr;
    CHipsResource* node = FindNode(root, id, &parent);
    ZUL_CHECK_GATED(ReparentMissingGate(), kConverterSource, kReparentMissingLine, node != nullptr);
    if (node->m_nParentID == newParentId || id == newParentId) return;
    context.tracer.Line("Reparent " + MatchTracer::Id(id) + " -> " + MatchTracer::Id(newParentId));
    ZUL_ASSERT_SHARED(tree_detail::ParentPtrGate(), IsParentPtrValid(*node), "IsParentPtrValid()");
    ZUL_CHECK_GATED(ReparentNoParentGate(), kConverterSource, kReparentNoParentLine, parent != nullptr);
    // The node is taken out before it is attached again: a target that would not be there then
    // (missing, or inside the moved subtree) is refused while nothing has changed.
    ZUL_CHECK_GATED(ReparentTargetGate(), kConverterSource, kNoLine,
                    FindNode(root, newParentId) != nullptr && FindNode(*node, newParentId) == nullptr);

    CHipsResource copy;
    if (tessel::Failed(copy.Assign(*node))) throw zul::bad_alloc();
    copy.m_pParent = nullptr;
    RemoveNode(root, id);
    copy.m_nParentID = newParentId;
    ZUL_CHECK_RESULT_GATED(ReparentTargetGate(), kConverterSource, kNoLine, AddResource(root, copy));
}

void DeleteResource(ReconcileContext& context, std::uint32_t id) {
    context.tracer.Line("Delete " + MatchTracer::Id(id));
    RemoveRuleItems(context.record.m_vecRules, [&](const CHipsRuleItem& rule) { return rule.m_nResID == id; });
    RemoveNode(context.record.m_resourceRoot, id);
}

std::uint32_t CopyResourceRow(CHipsSettings& record, CHipsResource& node, const zul::any_struct_t& row,
                              ChildResourceIds* ids) {
    return CopyRow<Hips::ResourceBase, Hips::File, Hips::RegKey>(record, node, row, ids);
}

std::uint32_t CopyExclusionRow(CHipsSettings& record, CHipsResource& node, const zul::any_struct_t& row,
                               ChildResourceIds* ids) {
    return CopyRow<Hips::ExclusionBase, Hips::FileExclusion, Hips::RegKeyExclusion>(record, node, row, ids);
}

void DumpMatchResults(const MatchTracer& tracer, const ResourceMatch& match) {
    tracer.Line("Dumping match results...");
    for (const auto& [row, id] : match.pairs) tracer.Line(MatchTracer::Row(row) + " => " + MatchTracer::Id(id));
    for (const std::uint32_t row : match.unmatchedRows) tracer.Line("Unmatched " + MatchTracer::Row(row));
    for (const std::uint32_t id : match.unmatchedIds) tracer.Line("Unmatched " + MatchTracer::Id(id));
}

void DumpMatchResults(const MatchTracer& tracer, const ApplicationMatch& match) {
    tracer.Line("Dumping match results...");
    for (const auto& [key, id] : match.pairs) tracer.Line(MatchTracer::Key(key) + " => " + MatchTracer::Id(id));
    for (const std::uint64_t key : match.unmatchedRows) tracer.Line("Unmatched " + MatchTracer::Key(key));
    for (const std::uint64_t id : match.unmatchedIds) tracer.Line("Unmatched " + MatchTracer::Id(id));
}

void ApplyResourceMatches(ResourceMatch& match, const zul::types::vector_t<zul::any_struct_t>& rows,
                          ReconcileContext& context) {
    const auto parentOf = [&](std::uint32_t row) { return ResourceParentRow(rows, row); };
    // Renumbered nodes take their ids from one count; a move changes depths, so it starts over.
    ChildResourceIds ids(context.record.m_resourceRoot);
    AppendAndUpdate(match, rows.size(), parentOf, context, context.resourceIds, true, &ids,
                    [&](CHipsResource& node, std::uint32_t row) {
                        return CopyResourceRow(context.record, node,
                                               RowAt(const_cast<zul::types::vector_t<zul::any_struct_t>&>(rows), row),
                                               &ids);
                    });
    DeleteOrDisableResources(context, match.unmatchedIds);
}

void ApplyPrivilegeMatches(ResourceMatch& match, const zul::types::vector_t<Hips::Privilege>& rows,
                           ReconcileContext& context) {
    const auto parentOf = [&](std::uint32_t row) { return row < rows.size() ? rows[row].parent : row; };
    AppendAndUpdate(match, rows.size(), parentOf, context, context.privilegeIds, false, nullptr,
                    [&](CHipsResource& node, std::uint32_t row) {
                        ApplyPrivilegeRow(node, rows, row);
                        return node.m_nID;
                    });
}

void ApplyApplicationMatches(ApplicationMatch& match, const zul::types::vector_t<Hips::ApplicationGroup>& groups,
                             ReconcileContext& context) {
    CHipsSettings& record = context.record;
    CHipsApplication& root = record.m_applicationRoot;
    const auto parentOf = [&](std::uint64_t key) { return ApplicationParentKey(groups, key); };
    const auto groupRow = [&](std::uint64_t key) -> const Hips::ApplicationGroup& {
        return RowAt(const_cast<zul::types::vector_t<Hips::ApplicationGroup>&>(groups), GroupOfKey(key));
    };

    // Only appends happen until the last row has its node, and each takes the highest number
    // plus one: the number is had from the tree once, then counted on.
    std::uint64_t nextNumber = 0;
    bool numberKnown = false;
    AppendMissing(match, parentOf, [&](std::uint64_t key, std::uint64_t parentId) {
        CHipsApplication* parent = FindNode(root, parentId);
        ZUL_CHECK_GATED(ApplicationParentGate(), kConverterSource, kNoLine, parent != nullptr);
        const bool group = ApplicationOfKey(key) == kWholeGroup;
        const Hips::ApplicationGroup& groupOfRow = groupRow(key);
        const zul::string16_t& name =
            group ? groupOfRow.name
                  : RowAt(const_cast<zul::types::vector_t<Hips::Application>&>(groupOfRow.applications),
                          ApplicationOfKey(key))
                        .name;
        CHipsApplication node;
        SetName(node.m_strName, name, node);
        const std::uint64_t number = numberKnown ? nextNumber : NextApplicationId(root, false);
        node.m_nID = number | (group ? ph::ApplicationIdFlagsMask : 0);
        node.m_nParentID = parentId;
        node.m_qwFlags = ph::kApplicationAppended;
        ZUL_CHECK_RESULT_GATED(ApplicationParentGate(), kConverterSource, kNoLine, AddApplication(root, node));
        // A number that reaches the group bit is had from the tree again, which reports it.
        nextNumber = number + 1;
        numberKnown = (nextNumber & ph::ApplicationIdFlagsMask) == 0;
        context.tracer.Line(MatchTracer::Id(node.m_nID) + " <= " + MatchTracer::Key(key) + ", parent = " +
                            MatchTracer::Id(parentId) + (group ? " BRANCH" : " LEAF"));
        return node.m_nID;
    });

    NodeIndex<CHipsApplication> index(root);
    // Built on the first row, as the rules of each node read it.
    std::optional<ResourceTops> tops;
    for (const auto& [key, id] : match.pairs) {
        const bool isRow = key != kVirtualTopKey && GroupOfKey(key) < groups.size();
        if (isRow) {
            context.tracer.Line("Update " + MatchTracer::Id(id) + " <= " + MatchTracer::Key(key));
            CHipsApplication* node = &MatchedNode(index, id);
            const Hips::ApplicationGroup& row = groupRow(key);
            if (!tops) tops.emplace(record.m_resourceRoot);
            if (ApplicationOfKey(key) == kWholeGroup) {
                ApplyApplicationRules(context.serviceLocator, record, *node, row, context.resourceIds,
                                      context.privilegeIds, *tops);
            } else {
                const Hips::Application& application = RowAt(
                    const_cast<zul::types::vector_t<Hips::Application>&>(row.applications), ApplicationOfKey(key));
                ApplyApplication(context.serviceLocator, record, *node, application, context.resourceIds,
                                 context.privilegeIds, *tops);
            }
        }
        const std::uint64_t parentId = MapAt(match.pairs, parentOf(key));
        CHipsApplication* node = &MatchedNode(index, id);
        if (node->m_nParentID == parentId || id == parentId) continue;
        context.tracer.Line("Reparent " + MatchTracer::Id(id) + " -> " + MatchTracer::Id(parentId));
        ZUL_CHECK_GATED(ApplicationMoveGate(), kConverterSource, kNoLine,
                        node != &root && FindNode(root, parentId) != nullptr && FindNode(*node, parentId) == nullptr);
        CHipsApplication copy;
        if (tessel::Failed(copy.Assign(*node))) throw zul::bad_alloc();
        copy.m_pParent = nullptr;
        RemoveNode(root, id);
        copy.m_nParentID = parentId;
        index.Discard();
        ZUL_CHECK_RESULT_GATED(ApplicationMoveGate(), kConverterSource, kNoLine, AddApplication(root, copy));
    }

    for (const std::uint64_t id : match.unmatchedIds) {
        if (!FindNode(root, id)) continue;
        context.tracer.Line("Delete " + MatchTracer::Id(id));
        RemoveNode(root, id);
        RemoveRuleItems(record.m_vecRules, [&](const CHipsRuleItem& rule) { return rule.m_nAppID == id; });
    }
}

}  // namespace pex_settings_compatibility::hips
