#pragma once
// The operations that keep a HIPS settings record usable while converters edit it: attaching
// nodes, rule lookups, inherited access, group resolution, deleting an application with what
// hangs on it, and MakeConsistent, the repair pass that both directions run first.
#include <cstdint>
#include <string_view>

#include "product/hips/hips_records.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/result.h"

namespace pex_settings_compatibility::hips {

// Attaches a copy of node (its id and parent id set): id and parent id 1 make it the root (the
// root takes id, parent id, name and flags); else below the root or the node of its parent id,
// whose flags then gain the node's low six flag bits. 0x8000004C when the parent is missing,
// 0x80000041 when memory runs out; the tree is unchanged on failure.
zul::result_t AddResource(CHipsResource& root, const CHipsResource& node);
// Gives node the id and the parent's id and attaches it below parent: the new last child, or
// null when it could not be attached.
CHipsResource* AddResourceWithId(std::uint32_t id, CHipsResource& node, CHipsResource& parent);
// A new child of parent with the flags, the name and a fresh id of prefix 0x40000000; null when
// it could not be attached.
CHipsResource* AppendResource(CHipsSettings& settings, CHipsResource& parent, std::uint32_t flags,
                              std::u16string_view name);
// The same with the id the caller keeps (what AppendResource's search of the tree would give),
// for callers that append many nodes.
CHipsResource* AppendResourceWithNextId(CHipsSettings& settings, CHipsResource& parent, std::uint32_t flags,
                                        std::u16string_view name, std::uint32_t id);
// As AddResource for the application tree (root 0x80000001); no flags are passed up.
zul::result_t AddApplication(CHipsApplication& root, const CHipsApplication& node);

// The first group (root first, then pre-order) with the name; null for an empty name and when
// the root is not a group.
CHipsApplication* FindGroupByName(CHipsApplication& root, std::u16string_view name);
// Removes a resource the user created (bit 30 of the id) from the children of the IP-range root
// or the web-service root; product resources are never removed.
void RemoveAddressResource(std::uint32_t id, CHipsResource& ipRangeRoot, CHipsResource& webServiceRoot);
// The first enabled rule item (list order) of the pair, or null.
CHipsRuleItem* FindRule(CHipsSettings& settings, std::uint64_t application, std::uint32_t resource);
// The access a rule of the pair would inherit: rules of (application, parents of the resource
// from the nearest), then of (parent application, the resource and its parents), up to the
// application root, each filling the 4-bit fields still inherited. 0x8888 when nothing is set.
std::uint16_t GetInheritedAccess(CHipsSettings& settings, std::uint64_t application, std::uint32_t resource);
// Deletes the application or group: a group's applications and the move and default group ids
// that name it; an application's linked applications and its protected-applications resource;
// every rule item of it; the node itself.
void DeleteApplication(CHipsSettings& settings, std::uint64_t id);
// A top-level node outside the product groups 0x80000003 to 0x80000007, or a node at or below
// the special groups 0x8000000A and 0x8000000B. Reads the parent pointers: call it on a tree
// whose pointers are repaired (SetParentPointers).
bool IsSpecialApplicationNode(const CHipsApplication& node);

// The nodes the group resolution decides by.
struct GroupResolutionNodes {
    const CHipsApplication* group6 = nullptr;  // 0x80000006
    const CHipsApplication* group7 = nullptr;  // 0x80000007
    CHipsApplication* root = nullptr;          // the application tree
};
// Rewrites the access value 1 ("the group decides") of the rule items (type 4 excepted): allowed
// (3) for the two always-allowed resources, for applications of group 7, and of group 6 for the
// rule types 5 and 7; else 0. 0x8000006A for a rule whose application or top-level group is
// missing; fields already rewritten stay.
zul::result_t ResolveGroupAccess(const GroupResolutionNodes& groups, cVector<CHipsRuleItem>& rules);

// The repair pass; true when it changed anything. An exclusion without a data record ends it
// with zul::CheckFailedException, the earlier steps keeping their changes.
bool MakeConsistent(CHipsSettings& settings);

// The host's tracer, or empty; a null locator is reported once ("sl && iface").
zul::interface_ptr_t<zul::ITracer> GetTracer(zul::IServiceLocator* serviceLocator);

}  // namespace pex_settings_compatibility::hips
