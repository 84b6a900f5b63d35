#pragma once
// The edits of the HIPS trees that follow a finished match: a node appended for every row that
// has none (parents first), every matched node updated from its row and moved below the node of
// its parent row, and the nodes no row names removed (created ones) or disabled (the product's
// own). Exclusion nodes are copied from their rows here too.
//
// Failures leave the edits already made in the record; saving is the caller's.
#include <cstdint>
#include <optional>

#include "converters/hips/hips_access_rules.h"
#include "converters/hips/hips_ids.h"
#include "converters/hips/hips_match_trace.h"
#include "converters/hips/hips_node_index.h"
#include "converters/hips/hips_tree_matchers.h"
#include "meta/any_ptr.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::hips {

// What the appliers share: the record, the tracer, and the product id each resource and
// privilege row ends with (the application appliers translate the rows' references by them).
struct ReconcileContext {
    zul::IServiceLocator* serviceLocator;
    MatchTracer tracer;
    CHipsSettings& record;
    ResourceRowMap resourceIds;   // resource row -> id, for both resource roots
    ResourceRowMap privilegeIds;  // privilege row -> id
    // The resource nodes by id, while no node was appended, removed or moved since it was built.
    std::optional<NodeIndex<CHipsResource>> resourceNodes = {};
};

// A new node "<append>" below the node of parentId with flags 0x20 (and 0x100 for a branch) and
// a fresh id of the created kind, which is returned. A missing parent fails with
// zul::CheckFailedException, a node that cannot be attached with zul::bad_alloc.
std::uint32_t AppendResourceForRow(ReconcileContext& context, std::uint32_t parentId, std::uint32_t row, bool branch);
// The same with the id to give, which the caller keeps across appends: had from the tree when
// empty, then the next one (empty again when that one would leave the kind).
std::uint32_t AppendResourceForRow(ReconcileContext& context, std::uint32_t parentId, std::uint32_t row, bool branch,
                                   std::optional<std::uint32_t>& nextId);
// Moves the node with its subtree below the node of newParentId; nothing when it is there
// already or would be its own parent. A missing node, a node without parent, and a new parent
// that is missing or inside the node's own subtree fail with zul::CheckFailedException before
// anything moves.
void ReparentResource(ReconcileContext& context, std::uint32_t id, std::uint32_t newParentId);
// Removes the rule items of the first rule list on the resource, then the node with its subtree.
void DeleteResource(ReconcileContext& context, std::uint32_t id);

// Name, enabled state and data record of the node from a Hips::File, Hips::RegKey or plain
// Hips::ResourceBase row. When the row's createdByUser differs from the kind of the node's id,
// the node gets an id of the other kind, which its children and the rule items follow. Returns
// the node's id after the copy. With ids, the new id comes from that count (which the caller
// keeps across the nodes of one apply) instead of a walk of the tree.
std::uint32_t CopyResourceRow(CHipsSettings& record, CHipsResource& node, const zul::any_struct_t& row,
                              ChildResourceIds* ids = nullptr);
// The same for a Hips::FileExclusion or Hips::RegKeyExclusion row.
std::uint32_t CopyExclusionRow(CHipsSettings& record, CHipsResource& node, const zul::any_struct_t& row,
                               ChildResourceIds* ids = nullptr);

// "Dumping match results...", then every pair ("<row> => <id>"), every unmatched row and every
// unmatched id ("Unmatched <row or id>").
void DumpMatchResults(const MatchTracer& tracer, const ResourceMatch& match);
void DumpMatchResults(const MatchTracer& tracer, const ApplicationMatch& match);

void ApplyResourceMatches(ResourceMatch& match, const zul::types::vector_t<zul::any_struct_t>& rows,
                          ReconcileContext& context);
// As the resources, without the removal: privilege nodes no row names stay as they are.
void ApplyPrivilegeMatches(ResourceMatch& match, const zul::types::vector_t<Hips::Privilege>& rows,
                           ReconcileContext& context);
// The application tree; the rows' rule references go through the context's maps, so the
// resources and privileges are applied first.
void ApplyApplicationMatches(ApplicationMatch& match, const zul::types::vector_t<Hips::ApplicationGroup>& groups,
                             ReconcileContext& context);

}  // namespace pex_settings_compatibility::hips
