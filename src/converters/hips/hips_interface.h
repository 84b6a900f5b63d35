#pragma once
// The operations of the firewall-and-HIPS converter, one name each. The reading half (product
// trees to compatible rows), the applying half (reconciliation and its appliers) and the
// firewall part all call them by these names. The headers included below declare those that
// exist; the two entry points of the tree conversion are declared here; the reconciliation's
// appliers and the packet-rule writer are declared with their code under the names below.
//
// Names that callers may know under another spelling, and the name used here:
//   ConvertHipsTrees          -> BuildCompatibleHipsTrees
//   ReconcileHipsTrees        -> ReconcileHipsSettings
//   ResolveInheritedAccess    -> ResolveGroupAccess
//   AppendResourceNode        -> AppendResourceForRow
//   ReparentResourceNode      -> ReparentResource
//   DeleteResourceNode        -> DeleteResource
//   ResourceNodeToRow         -> ConvertResourceNode
//   ExclusionNodeToRow        -> ConvertExclusionNode
//   ResourceNodeToBaseRow     -> MakeResourceBase
//   FillExclusionNode         -> CopyRowToNode
//   ParseIpAddressText        -> ParseIpAddress
//   FindResource              -> FindNode
//   FindResourceBelow         -> FindResourceBreadthFirst
//   FindRuleItem              -> FindRule
//   NewResourceId             -> NextChildResourceId
//   NewApplicationId          -> NextApplicationId
//   ReleaseExtraResource      -> RemoveAddressResource
//   FindOrAppendResourceChild -> AddResourceWithId (below a root, when the id is not there yet)
//   AddIpRangeResource        -> AttachIpRangeData
//   SetServiceResource        -> AttachWebServiceData
//   ReconcileNetworkPacketRules -> MergePacketRules
//   BuildPacketRuleItem       -> ApplyNetworkPacketRule
//   TraceHipsRecord           -> TraceFirewallRoots
//   GetHipsTracer             -> GetTracer
//   ApplyResourceMatch / ApplyPrivilegeMatch / ApplyApplicationMatch
//                             -> ApplyResourceMatches / ApplyPrivilegeMatches / ApplyApplicationMatches
//
// Two behaviours are settled here for every caller:
//   - A resource node without a data record converts to a plain Hips::ResourceBase row; it is
//     not a failure (the tree walk meets such nodes on every product tree, such as the roots of
//     the well-known resources).
//   - An IP range (or web service) attached to an id that already has a node of that data type
//     is updated in place. Appending another node instead would leave the old range orphaned and
//     grow the tree on every apply.
#include <cstdint>
#include <map>

#include "converters/hips/hips_access_rules.h"
#include "converters/hips/hips_addresses.h"
#include "converters/hips/hips_application_rules.h"
#include "converters/hips/hips_available_networks.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_dumps.h"
#include "converters/hips/hips_field_writers.h"
#include "converters/hips/hips_ids.h"
#include "converters/hips/hips_messages.h"
#include "converters/hips/hips_node_rows.h"
#include "converters/hips/hips_packet_rules.h"
#include "converters/hips/hips_row_dumps.h"
#include "converters/hips/hips_rule_list.h"
#include "converters/hips/hips_rule_values.h"
#include "converters/hips/hips_rules.h"
#include "converters/hips/hips_tree.h"
#include "meta/any_ptr.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::hips {

// The compatible rows of the product trees, as the reading half hands them over. Rows name
// their parent by index in the same vector; the map gives a product group id its row.
struct HipsCompatibleTrees {
    zul::types::vector_t<zul::anydescrptr_t> exclusions;
    std::map<std::uint32_t, std::uint32_t> resourceRows;   // resource node id -> row
    std::map<std::uint32_t, std::uint32_t> privilegeRows;  // privilege node id -> row
    zul::types::vector_t<Hips::ApplicationGroup> appGroups;
    zul::types::vector_t<Hips::Privilege> privileges;
    zul::types::vector_t<zul::anydescrptr_t> resources;
    std::map<std::uint64_t, std::uint32_t> groupRows;
};

// Defined with the tree conversion and the reconciliation.
void BuildCompatibleHipsTrees(HipsCompatibleTrees& out, zul::IServiceLocator* serviceLocator, CHipsSettings& record);
// Matches the rows of the settings' resources, privileges and application groups with the
// record's trees and applies the matches (unchanged nodes keep their ids), reconciles the
// exclusions by content, and gives the rows of the record as it then stands. A failure leaves
// what was applied before in the record.
HipsCompatibleTrees ReconcileHipsSettings(zul::IServiceLocator* serviceLocator, CHipsSettings& record,
                                          const Hips::HipsSettings& settings);

}  // namespace pex_settings_compatibility::hips
