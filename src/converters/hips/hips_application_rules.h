#pragma once
// The rules of one application or group node on files, registry keys, privileges and the four
// network resources, between the product's rule list and the compatible row of the node.
//
// The rule list may move when it grows: the writers here hold rule items by index, and a caller
// must not keep an item's address across a call.
#include <cstdint>
#include <optional>

#include "converters/hips/hips_access_rules.h"
#include "converters/hips/hips_resource_tops.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/host_interfaces.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// The compatible network values and their product resources, in the order rows are read and
// applied: -1 (all networks) on 9, then 0, 1 and 2 on 50, 51 and 52.
struct NetworkResourceRow {
    std::uint32_t networks;
    std::uint32_t resource;
};
inline constexpr NetworkResourceRow kNetworkResources[] = {{0xFFFFFFFFu, 9u}, {0u, 50u}, {1u, 51u}, {2u, 52u}};

// Rule item types the application rules write.
inline constexpr std::uint32_t kResourceRuleType = 3;
inline constexpr std::uint32_t kNetworkAccessRuleType = 5;

// One 4-bit access field as a compatible permission sets it: 0 allows, 3 denies, 4 logs.
constexpr std::uint32_t AccessField(bool allow, bool log) { return (allow ? 0u : 3u) | (log ? 4u : 0u); }

// Always four rows, for the networks -1, 0, 1 and 2: the node's own rule on the network
// resource, or the access it inherits. An access value 1 fails with
// zul::CheckResultFailedException (0x80000046).
zul::types::vector_t<Hips::NetworkAccessRule> ConvertToPexNetworkAccessRules(const CHipsApplication& node,
                                                                             CHipsSettings& settings);

// Writes resource, access and type into the rule item at index, or into a new item (enabled, with
// a fresh rule id of the kind userChanged gives, for the application) appended to the rule list.
// The enabled bit is set, the changed-by-user bit is set when userChanged and never cleared.
// Gives the item's index; zul::bad_alloc when the list cannot grow.
std::uint32_t WriteRule(std::optional<std::uint32_t> index, CHipsSettings& settings, std::uint64_t application,
                        std::uint32_t resource, std::uint32_t type, std::uint32_t access, bool userChanged);

// Replaces the file, registry, privilege, packet and network access rules of the node by those
// of the row, reusing the items that name the same resource (and so their ids). The maps give a
// row index of the settings' resources or privileges its product node id; a refId missing from
// them fails with zul::out_of_range ("invalid map<K, T> key"). The node takes the row's name.
// On failure what was written before stays.
void ApplyApplicationRules(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                           const Hips::ApplicationBase& row, const ResourceRowMap& resourceIds,
                           const ResourceRowMap& privilegeIds);

// The same with the index of the resource tree the caller keeps across the nodes of one apply
// (built on the tree as it stands; it follows the edits the packet rules make).
void ApplyApplicationRules(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                           const Hips::ApplicationBase& row, const ResourceRowMap& resourceIds,
                           const ResourceRowMap& privilegeIds, ResourceTops& tops);

// The same for an application, which keeps its product name and takes hash, info and native
// path from the row.
void ApplyApplication(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                      const Hips::Application& row, const ResourceRowMap& resourceIds,
                      const ResourceRowMap& privilegeIds);
void ApplyApplication(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                      const Hips::Application& row, const ResourceRowMap& resourceIds,
                      const ResourceRowMap& privilegeIds, ResourceTops& tops);

// The privilege row at index onto its node: the name; flags 0xC0 for the root row; for a leaf
// flags 5 and a privilege data record with the product code of the row's type.
void ApplyPrivilegeRow(CHipsResource& node, const zul::types::vector_t<Hips::Privilege>& rows, std::uint32_t index);

}  // namespace pex_settings_compatibility::hips
