/*
 * Moves one node's access rules between the product's flat rule list and the node's compatible
 * row. Applying first sorts the node's items into index sets by resource, lets the row's resource
 * and privilege rules reuse or append items, removes the items left over, then applies the packet
 * rules and ends with the network access rules. These steps share settings.m_vecRules and address
 * items by index, so whatever shifts items runs only after the gathered indices are used up.
 * Reading follows the fixed network table and falls back on inherited access where the node has no
 * rule of its own.
 */
#include "converters/hips/hips_application_rules.h"

#include <map>
#include <set>
#include <vector>

#include "bridge/tessel_result.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_ids.h"
#include "converters/hips/hips_messages.h"
#include "converters/hips/hips_packet_rules.h"
#include "converters/hips/hips_row_maps.h"
#include "converters/hips/hips_rule_list.h"
#include "converters/hips/hips_rules.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_text.h"
#include "converters/hips/hips_tree.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

inline constexpr std::int32_t kNetworkAccessValueLine = 1235;
inline constexpr std::int32_t kRuleResourceLine = 1324;
inline constexpr std::int32_t kResourcePermissionTwiceLine = 1155;
inline constexpr std::int32_t kResourcePermissionTypeLine = 1163;
inline constexpr std::int32_t kPrivilegePermissionTwiceLine = 1176;
inline constexpr std::int32_t kPrivilegePermissionTypeLine = 1180;
inline constexpr std::int32_t kTooManyNetworkRowsLine = 1268;
inline constexpr std::int32_t kNetworkRowTwiceLine = 1273;
inline constexpr std::int32_t kPrivilegeCopyLine = 1608;

ZUL_SHARED_GATE(NetworkAccessValueGate)
ZUL_SHARED_GATE(RuleResourceGate)
ZUL_SHARED_GATE(ResourcePermissionTwiceGate)
ZUL_SHARED_GATE(ResourcePermissionTypeGate)
ZUL_SHARED_GATE(PrivilegePermissionTwiceGate)
ZUL_SHARED_GATE(PrivilegePermissionTypeGate)
ZUL_SHARED_GATE(TooManyNetworkRowsGate)
ZUL_SHARED_GATE(NetworkRowTwiceGate)
ZUL_SHARED_GATE(PrivilegeCopyGate)

// Privilege node flags the apply sets: on the root row, and on a leaf with its code.
inline constexpr std::uint32_t kPrivilegeRootFlags = 0xC0;
inline constexpr std::uint32_t kPrivilegeLeafFlags = 5;

zul::string16_t Wide(const cStringObj& s) { return zul::string16_t(s.c_str(), s.c_str() + s.length()); }

// The shift of the access field a resource permission type sets; none for another type.
std::optional<std::uint32_t> ResourcePermissionShift(std::uint32_t type) {
    // The fields do not follow the numeric order of the types: type 2 sits in bits 0 to 3, type 1
    // in bits 4 to 7, type 4 in bits 8 to 11 and type 3 in bits 12 to 15.
    switch (type) {
        case 2:
            return 0;
        case 1:
            return 4;
        case 4:
            return 8;
        case 3:
            return 12;
        default:
            return std::nullopt;
    }
}

// Replaces one 4-bit field and keeps all other bits: access 0x8888 with shift 4 and field 3 gives
// 0x8838. The field is not masked, so it must fit in four bits; AccessField gives at most 7.
std::uint32_t WithField(std::uint32_t access, std::uint32_t shift, std::uint32_t field) {
    return (access & ~(0xFu << shift)) | (field << shift);
}

// Where each resource id sits: below the file or registry roots, the privileges, elsewhere.
enum class RuleClass { File, Privilege, Other, Missing };

RuleClass Classify(const ResourceTops& tops, const CHipsResource& root, std::uint32_t resource) {
    // The tree's root is no valid target of a rule, so it counts as missing just like an id the
    // index does not know.
    if (resource == root.m_nID) return RuleClass::Missing;
    const std::optional<std::uint32_t> top = tops.TopOf(resource);
    if (!top) return RuleClass::Missing;
    // Files and registry keys share a class because the row carries both in its resources list,
    // and one function applies them.
    if (*top == ph::kFileResourcesId || *top == ph::kRegistryResourcesId) return RuleClass::File;
    if (*top == ph::kPrivilegesRootId) return RuleClass::Privilege;
    return RuleClass::Other;
}

// Rule item indices by resource id, each set ordered: the lowest index is reused first.
using IndexSets = std::map<std::uint32_t, std::set<std::uint32_t>>;

// A taken index leaves its set, so two rows on the same resource get two different items, and what
// is still in the sets after the rows are applied marks the items to remove.
std::optional<std::uint32_t> TakeLowest(IndexSets& sets, std::uint32_t resource) {
    const auto it = sets.find(resource);
    if (it == sets.end() || it->second.empty()) return std::nullopt;
    const std::uint32_t index = *it->second.begin();
    it->second.erase(it->second.begin());
    return index;
}

template <class E, class V>
[[noreturn]] void ThrowPair(E e, const char* heading, const zul::string16_t& name, V value) {
    messages::AppendText(e, heading);
    messages::AppendWideText(e, name);
    messages::AppendText(e, messages::kPairSeparator);
    e << value;
    messages::AppendText(e, messages::kPairEnd);
    throw e;
}

template <class E>
[[noreturn]] void ThrowNameEnd(E e, const zul::string16_t& name) {
    messages::AppendWideText(e, name);
    messages::AppendText(e, "]");
    throw e;
}

// Removes every item whose rule id is one of ids; the others keep their order.
void RemoveRulesWithIds(cVector<CHipsRuleItem>& rules, const std::set<std::uint32_t>& ids) {
    if (ids.empty()) return;
    // Compacts in place: with ids 5, 6 and 7 and 6 to be removed, item 7 is assigned to slot 1 and
    // the list is cut to two. Indices held from before the call are stale afterwards. The match is
    // by id alone, whatever the application, so it relies on ids being unique in the list.
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
        if (ids.count(rules[i].m_nID)) continue;
        if (kept != i && tessel::Failed(rules[kept].Assign(rules[i]))) throw zul::bad_alloc();
        ++kept;
    }
    rules.truncate(kept);
}

// Keeps the first item of the pair when keepFirst, removes every other; the index of the kept.
std::optional<std::uint32_t> KeepFirstOfPair(cVector<CHipsRuleItem>& rules, std::uint64_t application,
                                             std::uint32_t resource, bool keepFirst) {
    std::optional<std::uint32_t> keptIndex;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
        const CHipsRuleItem& item = rules[i];
        if (item.m_nAppID == application && item.m_nResID == resource) {
            if (!keepFirst || keptIndex) continue;
            // No item is removed before the first match, so this is also the index the item had on
            // entry. Later items of the pair are skipped and the ones behind them move down.
            keptIndex = kept;
        }
        if (kept != i && tessel::Failed(rules[kept].Assign(rules[i]))) throw zul::bad_alloc();
        ++kept;
    }
    rules.truncate(kept);
    return keptIndex;
}

// Each row rule takes over the lowest free item on its resource, or has a new one appended. The
// indices in files stay valid throughout, because WriteRule only overwrites an item or appends at
// the end.
void ApplyResourceRules(CHipsSettings& settings, const CHipsApplication& node, const Hips::ApplicationBase& row,
                        const ResourceRowMap& resourceIds, const ResourceTops& tops, IndexSets& files) {
    const std::uint64_t application = node.m_nID;
    const zul::string16_t name = Wide(node.m_strName);
    for (const Hips::ResourceRule& rule : row.resources) {
        const std::uint32_t resource = MapAt(resourceIds, rule.refId);
        // The map can name a node that is not in the tree as it now stands, so the id is checked
        // before a rule is written on it.
        ZUL_CHECK_GATED(RuleResourceGate(), kConverterSource, kRuleResourceLine, tops.Contains(resource));
        const std::optional<std::uint32_t> existing = TakeLowest(files, resource);
        // The start value is the inherited low 16 bits, which hold the four fields, with the
        // kAllInherited bits set. A permission then replaces its whole field, while a type the row
        // leaves out keeps its start value.
        std::uint32_t access = (GetInheritedAccess(settings, application, resource) & 0xFFFFu) | ph::kAllInherited;
        std::set<std::uint32_t> seen;
        for (const Hips::Permission& permission : rule.permissions) {
            // A second permission of the same type would silently overwrite the field of the
            // first, so it fails instead. Rules written for earlier rows stay in the list.
            if (!seen.insert(permission.type).second) {
                ThrowPair(zul::detail::CheckFailed(ResourcePermissionTwiceGate(), kConverterSource,
                                                   kResourcePermissionTwiceLine),
                          messages::kFilePermissionTwice, name, permission.type);
            }
            const std::optional<std::uint32_t> shift = ResourcePermissionShift(permission.type);
            if (!shift) {
                ThrowNameEnd(zul::detail::CheckFailed(ResourcePermissionTypeGate(), kConverterSource,
                                                      kResourcePermissionTypeLine),
                             name);
            }
            access = WithField(access, *shift, AccessField(permission.allow, permission.log));
        }
        WriteRule(existing, settings, application, resource, kResourceRuleType, access, rule.userChanged);
    }
}

void ApplyPrivilegeRules(CHipsSettings& settings, const CHipsApplication& node, const Hips::ApplicationBase& row,
                         const ResourceRowMap& privilegeIds, const ResourceTops& tops, IndexSets& privileges) {
    const std::uint64_t application = node.m_nID;
    const zul::string16_t name = Wide(node.m_strName);
    for (const Hips::PrivilegeRule& rule : row.privileges) {
        const std::uint32_t resource = MapAt(privilegeIds, rule.refId);
        ZUL_CHECK_GATED(RuleResourceGate(), kConverterSource, kRuleResourceLine, tops.Contains(resource));
        const std::optional<std::uint32_t> existing = TakeLowest(privileges, resource);
        // A privilege has a single field, so three inherited bits are kept and bit 8 is set. The
        // bit survives only when the rule has no permission, because AccessField gives at most 7:
        // denied and logged is 3 | 4 = 7.
        std::uint32_t access = (GetInheritedAccess(settings, application, resource) & 7u) | 8u;
        std::set<std::uint32_t> seen;
        for (const Hips::Permission& permission : rule.permissions) {
            if (!seen.insert(permission.type).second) {
                ThrowPair(zul::detail::CheckFailed(PrivilegePermissionTwiceGate(), kConverterSource,
                                                   kPrivilegePermissionTwiceLine),
                          messages::kPrivilegePermissionTwice, name, permission.type);
            }
            // Privileges know only type 0. Together with the duplicate test this allows at most
            // one permission for each rule.
            if (permission.type != 0) {
                ThrowNameEnd(zul::detail::CheckFailed(PrivilegePermissionTypeGate(), kConverterSource,
                                                      kPrivilegePermissionTypeLine),
                             name);
            }
            access = AccessField(permission.allow, permission.log);
        }
        // Privilege rules are stored with the same item type as file and registry rules; the
        // resource id alone tells them apart.
        WriteRule(existing, settings, application, resource, kResourceRuleType, access, rule.userChanged);
    }
}

void ApplyNetworkAccessRules(CHipsSettings& settings, const CHipsApplication& node, const Hips::ApplicationBase& row) {
    const auto& rows = row.networkAccessRules;
    ZUL_CHECK_GATED(TooManyNetworkRowsGate(), kConverterSource, kTooManyNetworkRowsLine,
                    rows.size() <= std::size(kNetworkResources));
    // Duplicates are looked for over the whole list first, so a refused row leaves the network
    // items untouched.
    std::set<std::uint32_t> seen;
    for (const Hips::NetworkAccessRule& access : rows) {
        if (!seen.insert(access.networks).second) {
            // The value is reported as signed, so that all networks, 0xFFFFFFFF, reads as -1.
            ThrowPair(zul::detail::CheckFailed(NetworkRowTwiceGate(), kConverterSource, kNetworkRowTwiceLine),
                      messages::kNetworkRuleTwice, Wide(node.m_strName), static_cast<std::int32_t>(access.networks));
        }
    }
    const std::uint64_t application = node.m_nID;
    for (const NetworkResourceRow& network : kNetworkResources) {
        // Stays null both when the row does not mention the network and when it marks it as
        // inherited. In either case the node's items on that resource are removed below and the
        // access of its groups applies again.
        const Hips::NetworkAccessRule* given = nullptr;
        for (const Hips::NetworkAccessRule& access : rows) {
            // An inherited row says the application takes the access of its groups: no item.
            if (access.networks == network.networks && !access.inherited) given = &access;
        }
        // This can shift items, so the kept index is used at once and not carried over to the next
        // network.
        const std::optional<std::uint32_t> kept =
            KeepFirstOfPair(settings.m_vecRules, application, network.resource, given != nullptr);
        if (given) {
            WriteRule(kept, settings, application, network.resource, kNetworkAccessRuleType,
                      AccessField(given->allow, given->log), given->userChanged);
        }
    }
}

}  // namespace

zul::types::vector_t<Hips::NetworkAccessRule> ConvertToPexNetworkAccessRules(const CHipsApplication& node,
                                                                             CHipsSettings& settings) {
    zul::types::vector_t<Hips::NetworkAccessRule> rows;
    for (const NetworkResourceRow& network : kNetworkResources) {
        // The node's own rule wins; inherited access is worked out only when there is none, and
        // the row is then marked as inherited.
        const CHipsRuleItem* rule = FindRule(settings, node.m_nID, network.resource);
        const std::uint32_t access =
            rule ? rule->m_AccessFlag : GetInheritedAccess(settings, node.m_nID, network.resource);
        // The low two bits hold the decision and bit 4 the logging: access 7 reads as denied and
        // logged, access 4 as allowed and logged. The value 1 is refused because bit 1 alone would
        // otherwise read as a denial.
        const std::uint32_t value = access & 3u;
        if (value == 1) {
            auto e = zul::detail::CheckResultFailed(NetworkAccessValueGate(), kConverterSource, kNetworkAccessValueLine,
                                                    zul::eInvalidArgument);
            messages::AppendText(e, messages::kUnsupportedAccessMask);
            e << value;
            messages::AppendText(e, ")");
            throw e;
        }
        Hips::NetworkAccessRule row;
        row.networks = network.networks;
        row.allow = (access & 1u) == 0;
        row.inherited = rule == nullptr;
        row.log = (access & 4u) != 0;
        // Only an own rule can carry the changed-by-user mark, so an inherited row reports false.
        row.userChanged = rule != nullptr && (rule->m_nFlags & ph::kRuleChangedByUser) != 0;
        rows.push_back(row);
    }
    return rows;
}

std::uint32_t WriteRule(std::optional<std::uint32_t> index, CHipsSettings& settings, std::uint64_t application,
                        std::uint32_t resource, std::uint32_t type, std::uint32_t access, bool userChanged) {
    cVector<CHipsRuleItem>& rules = settings.m_vecRules;
    if (!index) {
        // The id is taken before the append: the new item must not count in its own id.
        const std::uint32_t id = NextRuleId(rules, userChanged ? 1u : 0u);
        CHipsRuleItem* item = AppendDefaultRuleItem(rules);
        if (!item) throw zul::bad_alloc();
        item->m_nID = id;
        item->m_nAppID = application;
        // The new item is the last one, and the code below then treats it like a reused item.
        index = rules.size() - 1;
    }
    // The item is looked up by index after a possible append, since growing may move the list. A
    // reused item keeps its id, its application and its other flags, so the index passed in must
    // belong to an item of this application.
    CHipsRuleItem& item = rules[*index];
    item.m_nResID = resource;
    item.m_AccessFlag = access;
    item.m_nType = type;
    item.m_nFlags |= ph::kRuleEnabled;
    if (userChanged) item.m_nFlags |= ph::kRuleChangedByUser;
    return *index;
}

void ApplyApplicationRules(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                           const Hips::ApplicationBase& row, const ResourceRowMap& resourceIds,
                           const ResourceRowMap& privilegeIds) {
    // The index is built anew for this one call; a caller with several nodes saves that by passing
    // its own to the other overload.
    ResourceTops tops(settings.m_resourceRoot);
    ApplyApplicationRules(serviceLocator, settings, node, row, resourceIds, privilegeIds, tops);
}

void ApplyApplicationRules(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                           const Hips::ApplicationBase& row, const ResourceRowMap& resourceIds,
                           const ResourceRowMap& privilegeIds, ResourceTops& tops) {
    node.m_strName = ToTesselString(row.name, TextField(node, &node.m_strName));
    const std::uint64_t application = node.m_nID;

    IndexSets files;
    IndexSets privileges;
    // The indices are gathered before the first write to the list. An item of this node on a
    // resource absent from the tree stops the apply here, when only the node's name has been set.
    for (std::uint32_t i = 0; i < settings.m_vecRules.size(); ++i) {
        const CHipsRuleItem& item = settings.m_vecRules[i];
        if (item.m_nAppID != application) continue;
        switch (Classify(tops, settings.m_resourceRoot, item.m_nResID)) {
            case RuleClass::Missing:
                throw zul::detail::CheckFailed(RuleResourceGate(), kConverterSource, kRuleResourceLine);
            case RuleClass::File:
                files[item.m_nResID].insert(i);
                break;
            case RuleClass::Privilege:
                privileges[item.m_nResID].insert(i);
                break;
            // Items elsewhere in the tree are neither reused nor dropped by the file and privilege
            // steps.
            case RuleClass::Other:
                break;
        }
    }

    // Both steps must come before the removal below, which shifts items and would make the
    // remaining indices point at the wrong ones.
    ApplyResourceRules(settings, node, row, resourceIds, tops, files);
    ApplyPrivilegeRules(settings, node, row, privilegeIds, tops, privileges);

    // Rules the row no longer names go, by their ids.
    std::set<std::uint32_t> dropped;
    // What is left was claimed by no row. If resource 40 has items at 3 and 8 and one row names
    // it, the row takes 3 and the id of item 8 is collected here. Ids are read while the indices
    // still hold, and the removal then works without them.
    for (const IndexSets* sets : {&files, &privileges}) {
        for (const auto& [resource, indices] : *sets) {
            for (const std::uint32_t index : indices) dropped.insert(settings.m_vecRules[index].m_nID);
        }
    }
    RemoveRulesWithIds(settings.m_vecRules, dropped);

    // The packet rules add and remove services and address ranges: the index follows them, so
    // that the next node's rules are classified by the tree as it then stands.
    const ResourceTops::Snapshot before = tops.TakeSnapshot();
    ApplyNetworkPacketRules(serviceLocator, settings, row.networkPacketRules, &node);
    tops.Follow(before);
    // Runs last because it removes items itself, and by now no gathered index is in use.
    ApplyNetworkAccessRules(settings, node, row);
}

void ApplyApplication(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                      const Hips::Application& row, const ResourceRowMap& resourceIds,
                      const ResourceRowMap& privilegeIds) {
    ResourceTops tops(settings.m_resourceRoot);
    ApplyApplication(serviceLocator, settings, node, row, resourceIds, privilegeIds, tops);
}

void ApplyApplication(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, CHipsApplication& node,
                      const Hips::Application& row, const ResourceRowMap& resourceIds,
                      const ResourceRowMap& privilegeIds, ResourceTops& tops) {
    // The application keeps its product name: the row's name is not applied.
    Hips::ApplicationBase base = row;
    // The base part is copied so that the name can be replaced without touching the caller's row.
    // The shared code then writes the node's own name back to it.
    base.name = Wide(node.m_strName);
    ApplyApplicationRules(serviceLocator, settings, node, base, resourceIds, privilegeIds, tops);
    // Hash, info and path follow the rules, so a failure in the rules leaves them at their old
    // values. The cast keeps the bit pattern of a negative hash.
    node.m_qwHash = static_cast<std::uint64_t>(row.hash);
    node.m_strInfo = ToTesselString(row.info, TextField(node, &node.m_strInfo));
    node.m_strNativePath = ToTesselString(row.nativePath, TextField(node, &node.m_strNativePath));
}

void ApplyPrivilegeRow(CHipsResource& node, const zul::types::vector_t<Hips::Privilege>& rows, std::uint32_t index) {
    const Hips::Privilege& row = RowAt(const_cast<zul::types::vector_t<Hips::Privilege>&>(rows), index);
    node.m_strName = ToTesselString(row.name, TextField(node, &node.m_strName));
    // A row that names itself as parent is the root, the same form the conversion to compatible
    // rows gives it.
    if (row.parent == index) {
        node.m_nFlags |= kPrivilegeRootFlags;
        return;
    }
    bool hasChildren = false;
    // The search starts behind the row because parents come before their children in the list. The
    // sum is made in size_t, so it is not limited to the 32 bits of index.
    for (std::size_t i = std::size_t{index} + 1; i < rows.size() && !hasChildren; ++i) {
        hasChildren = rows[i].parent == index;
    }
    // A node between the root and the leaves takes just the name; its flags and data stay as they
    // are.
    if (hasChildren) return;
    node.m_nFlags |= kPrivilegeLeafFlags;
    cPrivilegeResource privilege;
    privilege.m_privilege = ConvertEnum(kPrivilegeTypeRules, static_cast<Hips::PrivilegeType>(row.type));
    // A failed assignment is raised as an exception; the name and the leaf flags are already set
    // by then.
    ZUL_CHECK_RESULT_GATED(PrivilegeCopyGate(), kConverterSource, kPrivilegeCopyLine,
                           ts_zul::TesselErrorToZulResult(node.m_data.assign(*privilege.object())));
}

}  // namespace pex_settings_compatibility::hips
