#pragma once
// The access rules of one application or group node as compatible rows: each rule item of the
// node on a resource (or privilege) of the map becomes a rule with one permission per access
// field that is set; and the merge of old and new network packet rules.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// Product resource id -> index of its compatible row.
using ResourceRowMap = std::map<std::uint32_t, std::uint32_t>;

// Appends, in ascending resource id, the rules of the node on the resources of the map. The
// fields are read in the order 1, 0, 3, 2; a field with an access value 1 or 2 fails with
// zul::CheckFailedException ("<field>) value (<mask>)").
void ConvertResourceRules(const CHipsApplication& node, CHipsSettings& settings, const ResourceRowMap& resources,
                          zul::types::vector_t<Hips::ResourceRule>& out);
// The same for privileges, from the first access field only.
void ConvertPrivilegeRules(const CHipsApplication& node, CHipsSettings& settings, const ResourceRowMap& privileges,
                           zul::types::vector_t<Hips::PrivilegeRule>& out);

// One pairing of a new packet rule row with an old one: the old index is none for a new row
// without partner; the new index is none for an old row that no new row took.
struct PacketRulePair {
    std::optional<std::uint32_t> newIndex;
    std::optional<std::uint32_t> oldIndex;
};
// Each new row, in order, takes the first old row of the same name (exact UTF-16 units) that no
// earlier new row took; then the old rows left, in order.
std::vector<PacketRulePair> PairPacketRules(const zul::types::vector_t<Hips::NetworkPacketRule>& oldRules,
                                            const zul::types::vector_t<Hips::NetworkPacketRule>& newRules);

// Builds the product rule item of a new row (handed the old partner's product index, if any)
// and gives its index in the rule list.
using PacketRuleBuilder =
    std::function<std::uint32_t(const Hips::NetworkPacketRule& row, std::optional<std::uint32_t> oldProductIndex)>;

// Walks the pairs: a new row is built and its product index appended to out; an old row without
// partner releases the resources the user created for it (its web service and its address
// resource). oldProductIndexes gives each old row's rule item in settings.m_vecRules.
void MergePacketRules(std::vector<std::uint32_t>& out, const std::vector<std::uint32_t>& oldProductIndexes,
                      const zul::types::vector_t<Hips::NetworkPacketRule>& oldRules,
                      const zul::types::vector_t<Hips::NetworkPacketRule>& newRules, const PacketRuleBuilder& build,
                      CHipsSettings& settings);

}  // namespace pex_settings_compatibility::hips
