/*
 * Unpacks a node's access masks into permission rows, and merges old and new packet rule lists.
 * For the first, the two public converters differ in their field list and type table; a shared
 * template walks the resource map, looks up the node's rule item and unpacks one four-bit field at
 * a time. For the second, rows are paired by name, and the merge then builds the new rows and
 * releases the resources of old rows left without a partner.
 */
#include "converters/hips/hips_access_rules.h"

#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_messages.h"
#include "converters/hips/hips_rules.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_tree.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

ZUL_SHARED_GATE(AccessMaskGate)

// The line the unsupported access value check carries.
inline constexpr std::int32_t kAccessMaskLine = 0;

// Each field is four bits of the mask: 8 means not set, 4 asks for logging, and the low two bits
// are 0 for allow and 3 for deny. With the mask 0x8743, field 0 (3) denies, field 1 (4) allows
// with logging, field 2 (7) denies with logging, and field 3 (8) adds nothing.
template <class Rule>
void AppendPermission(Rule& rule, std::uint32_t accessMask, std::uint32_t field, Hips::PermissionType type) {
    const std::uint32_t nibble = (accessMask >> (4 * field)) & 0xF;
    // Tested before the low bits, so that an unset field may hold 1 or 2 there without failing.
    if (nibble & 8) return;
    const std::uint32_t state = nibble & 3;
    if (state == 1 || state == 2) {
        throw zul::detail::CheckFailed(AccessMaskGate(), kConverterSource, kAccessMaskLine)
            << field << messages::kValueSeparator << accessMask << ")";
    }
    Hips::Permission permission;
    permission.type = static_cast<std::uint32_t>(type);
    permission.allow = state == 0;
    permission.log = (nibble & 4) != 0;
    rule.permissions.push_back(permission);
}

template <class Rule, std::size_t N>
void ConvertRules(const CHipsApplication& node, CHipsSettings& settings, const ResourceRowMap& map,
                  const ConversionRule<std::uint32_t, Hips::PermissionType> (&types)[N], const std::uint32_t* fields,
                  std::size_t fieldCount, zul::types::vector_t<Rule>& out) {
    for (const auto& [resource, row] : map) {
        const CHipsRuleItem* item = FindRule(settings, node.m_nID, resource);
        if (!item) continue;
        Rule rule;
        for (std::size_t i = 0; i < fieldCount; ++i) {
            AppendPermission(rule, item->m_AccessFlag, fields[i], ConvertEnum(types, fields[i]));
        }
        // An item whose fields are all unset gives no rule rather than an empty one.
        if (rule.permissions.empty()) continue;
        rule.refId = row;
        rule.userChanged = (item->m_nFlags & product::hips::kRuleChangedByUser) != 0;
        out.push_back(std::move(rule));
    }
}

}  // namespace

void ConvertResourceRules(const CHipsApplication& node, CHipsSettings& settings, const ResourceRowMap& resources,
                          zul::types::vector_t<Hips::ResourceRule>& out) {
    static constexpr std::uint32_t kFields[] = {1, 0, 3, 2};
    ConvertRules(node, settings, resources, kPermissionTypeRules, kFields, std::size(kFields), out);
}

void ConvertPrivilegeRules(const CHipsApplication& node, CHipsSettings& settings, const ResourceRowMap& privileges,
                           zul::types::vector_t<Hips::PrivilegeRule>& out) {
    static constexpr std::uint32_t kFields[] = {0};
    ConvertRules(node, settings, privileges, kPrivilegeAccessRules, kFields, std::size(kFields), out);
}

std::vector<PacketRulePair> PairPacketRules(const zul::types::vector_t<Hips::NetworkPacketRule>& oldRules,
                                            const zul::types::vector_t<Hips::NetworkPacketRule>& newRules) {
    // Old rows by name, in order, so that each new row finds its partner without a scan.
    std::map<std::u16string, std::vector<std::uint32_t>> byName;
    for (std::uint32_t i = 0; i < oldRules.size(); ++i) {
        const auto& name = oldRules[i].name;
        byName[std::u16string(name.data(), name.size())].push_back(i);
    }
    // Counts, per name, the old rows already used up. With old rows A, B, A and new rows A, A, A,
    // the new rows get old 0, old 2 and none, and old 1 then follows alone.
    std::map<std::u16string, std::size_t> taken;
    std::vector<bool> paired(oldRules.size(), false);
    std::vector<PacketRulePair> pairs;
    // The upper bound, reached when no name matches.
    pairs.reserve(newRules.size() + oldRules.size());
    for (std::uint32_t i = 0; i < newRules.size(); ++i) {
        const auto& name = newRules[i].name;
        const std::u16string key(name.data(), name.size());
        PacketRulePair pair{i, std::nullopt};
        const auto it = byName.find(key);
        if (it != byName.end()) {
            std::size_t& next = taken[key];
            if (next < it->second.size()) {
                pair.oldIndex = it->second[next++];
                paired[*pair.oldIndex] = true;
            }
        }
        pairs.push_back(pair);
    }
    for (std::uint32_t i = 0; i < oldRules.size(); ++i) {
        if (!paired[i]) pairs.push_back({std::nullopt, i});
    }
    return pairs;
}

void MergePacketRules(std::vector<std::uint32_t>& out, const std::vector<std::uint32_t>& oldProductIndexes,
                      const zul::types::vector_t<Hips::NetworkPacketRule>& oldRules,
                      const zul::types::vector_t<Hips::NetworkPacketRule>& newRules, const PacketRuleBuilder& build,
                      CHipsSettings& settings) {
    // Pairs with a new row come first, so out follows the order of the new rows and resources are
    // released only after every new row is built.
    for (const PacketRulePair& pair : PairPacketRules(oldRules, newRules)) {
        std::optional<std::uint32_t> oldProduct;
        if (pair.oldIndex) {
            // The index list must cover each old row that is reached; a shorter one stops the
            // merge here, with the earlier pairs already applied.
            if (*pair.oldIndex >= oldProductIndexes.size()) throw std::out_of_range("invalid old rule index");
            oldProduct = oldProductIndexes[*pair.oldIndex];
        }
        if (pair.newIndex) {
            out.push_back(build(newRules[*pair.newIndex], oldProduct));
            continue;
        }
        // A pair holds at least one index, so oldProduct is set whenever the new index is none.
        const CHipsRuleItem& item = settings.m_vecRules[*oldProduct];
        const std::uint32_t resource = item.m_nResID;
        const std::uint32_t extra = item.m_nResID2;
        CHipsResource* webRoot = FindResourceBreadthFirst(settings.m_resourceRoot, product::hips::kWebServiceRootId);
        CHipsResource* ipRoot = FindResourceBreadthFirst(settings.m_resourceRoot, product::hips::kIpRangeRootId);
        if (webRoot && (resource & product::hips::kUserResourcePrefix)) {
            for (std::uint32_t i = 0; i < webRoot->m_vChilds.size(); ++i) {
                if (webRoot->m_vChilds[i].m_nID == resource) {
                    RemoveChildAt(*webRoot, i);
                    break;
                }
            }
            // Both roots are looked up again, as pointers taken before a removal may no longer
            // refer to the same nodes.
            ipRoot = FindResourceBreadthFirst(settings.m_resourceRoot, product::hips::kIpRangeRootId);
            webRoot = FindResourceBreadthFirst(settings.m_resourceRoot, product::hips::kWebServiceRootId);
        }
        if (webRoot && ipRoot) RemoveAddressResource(extra, *ipRoot, *webRoot);
    }
}

}  // namespace pex_settings_compatibility::hips
