/*
 * Edits and repairs the settings record's two trees, applications and resources, and the two rule
 * lists that refer to their nodes by id. Since the links are plain ids, deleting or renumbering a
 * node obliges the code to deal with the rules, parent ids and linked applications that name it.
 * The add functions attach copies, the lookups walk from a pair of ids towards the roots, and
 * DeleteApplication cascades through both trees and both lists. MakeConsistent chains the repair
 * steps in an order that matters: applications first, then resources, then a last sweep of rules
 * left without a target. Growing or shrinking a child vector can move nodes, so node pointers are
 * looked up again after such edits.
 */
#include "converters/hips/hips_consistency.h"

#include <unordered_set>
#include <vector>

#include "bridge/tessel/string.h"
#include "converters/common/product_text.h"
#include "converters/hips/hips_ids.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_tree.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/text_hash.h"

namespace pex_settings_compatibility::hips {

namespace ph = product::hips;

namespace {

bool NameIs(const cStringObj& name, std::u16string_view text) {
    return tessel::IsEqual(name, text.data(), text.size());
}

std::u16string_view View(const cStringObj& s) { return std::u16string_view(s.c_str(), s.length()); }

// Resource parent: the tree root (id 1 with parent 1) has none.
CHipsResource* ResourceParent(CHipsResource& root, CHipsResource& node) {
    // The root record names itself as its parent, so an upward walk has to be ended here by a test
    // of the ids.
    if (node.m_nID == ph::kResourceRootId && node.m_nParentID == ph::kResourceRootId) return nullptr;
    return GetParentNode(root, node);
}

CHipsApplication* ApplicationParent(CHipsApplication& root, CHipsApplication& node) {
    if (node.m_nID == ph::kApplicationRootId) return nullptr;
    return GetParentNode(root, node);
}

// Removes, over the whole subtree, the children for which drop holds (their subtrees go with
// them, unvisited); the others are walked when walkKept holds for them.
template <class Node, class Drop>
bool RemoveChildrenIf(Node& node, Drop drop) {
    bool changed = false;
    // The index stays put after a removal, because the next sibling then sits in the same slot. A
    // node is tested before its children are walked, so one that loses its last child in this pass
    // is not tested again.
    for (std::uint32_t i = 0; i < node.m_vChilds.size();) {
        if (drop(node.m_vChilds[i])) {
            RemoveChildAt(node, i);
            changed = true;
        } else {
            changed |= RemoveChildrenIf(node.m_vChilds[i], drop);
            ++i;
        }
    }
    return changed;
}

template <class Pred>
bool RemoveRulesIf(cVector<CHipsRuleItem>& rules, Pred pred) {
    bool changed = false;
    // Runs from the back, so an erase shifts just the items already tested. The comparison comes
    // before the decrement, which keeps the unsigned index from wrapping on an empty list.
    for (std::uint32_t i = rules.size(); i-- > 0;) {
        if (pred(rules[i])) {
            rules.erase(i);
            changed = true;
        }
    }
    return changed;
}

template <class Node>
std::unordered_set<NodeId<Node>> IdsOf(Node& root) {
    // The root's id is put in first, so rules that name the root itself count as having a target.
    std::unordered_set<NodeId<Node>> ids{root.m_nID};
    TreeIterator<Node> it(root);
    while (const Node* node = it.Next()) ids.insert(node->m_nID);
    return ids;
}

// An access mask holds four 4-bit fields, field 0 lowest: Field(0x8030, 1) is 0x803 & 0xF = 3. Bit
// 8 of a field means "inherited", the low two bits hold the access value.
std::uint32_t Field(std::uint32_t mask, int i) { return (mask >> (4 * i)) & 0xF; }

ZUL_SHARED_GATE(ServiceLocatorGate)

}  // namespace

zul::result_t AddResource(CHipsResource& root, const CHipsResource& node) {
    ZUL_ASSERT_TEXT(node.m_nID != 0, "Res.m_nID");
    if (node.m_nID == ph::kResourceRootId && node.m_nParentID == ph::kResourceRootId) {
        // The copy is made in a local first, the one step here that can fail, so the root is still
        // untouched when memory runs out. Children and data of node are not taken over.
        cStringObj name;
        if (tessel::Failed(name.assign(node.m_strName, 0, tessel::cSTRING_WHOLE))) return zul::eOutOfMemory;
        root.m_nID = node.m_nID;
        root.m_nParentID = node.m_nParentID;
        root.m_strName = std::move(name);
        root.m_nFlags = node.m_nFlags;
        return zul::sOk;
    }
    // A direct child of the given root leaves here, so no flags are passed up to that root. The
    // flag step below is reached just for a parent found by the search.
    if (root.m_nID == node.m_nParentID) return AppendChild(root, node) ? zul::sOk : zul::eOutOfMemory;
    CHipsResource* parent = FindNode(root, node.m_nParentID);
    if (!parent) return zul::eNotFound;
    if (!AppendChild(*parent, node)) return zul::eOutOfMemory;
    // Done after the append has succeeded, so a failure leaves the parent's flags as they were.
    // The bits go up one level, not on to further ancestors.
    parent->m_nFlags |= node.m_nFlags & ph::kResourceFlagsAddedToParent;
    return zul::sOk;
}

// Writes both ids into the caller's node, then hands parent to AddResource as the root. The parent
// id matches at once, so no search is made and the parent's flags stay as they are.
CHipsResource* AddResourceWithId(std::uint32_t id, CHipsResource& node, CHipsResource& parent) {
    node.m_nID = id;
    node.m_nParentID = parent.m_nID;
    if (zul::Failed(AddResource(parent, node))) return nullptr;
    // The append puts the copy at the end. The pointer holds until the parent's child vector next
    // changes, so don't keep it across another append.
    return &parent.m_vChilds[parent.m_vChilds.size() - 1];
}

CHipsResource* AppendResource(CHipsSettings& settings, CHipsResource& parent, std::uint32_t flags,
                              std::u16string_view name) {
    ZUL_ASSERT_TEXT(!name.empty(), "name");
    CHipsResource node;
    node.m_nFlags = flags;
    // Runs before the node is attached, so a text that is refused by a throw leaves the tree as it
    // was.
    RequireWholeText(name, TextField(node, &node.m_strName));
    if (tessel::Failed(tessel::AssignWhole(node.m_strName, name.data(), name.size()))) {
        ZUL_ASSERT_TEXT(false, "false");
        return nullptr;
    }
    // The id is searched over the whole resource tree, not just below parent, because rules name a
    // resource by id alone. The node must be attached before the next id is asked for, or the
    // search would not see this one.
    node.m_nID = NextResourceId(settings.m_resourceRoot, ph::kUserResourcePrefix);
    node.m_nParentID = parent.m_nID;
    if (zul::Failed(AddResource(parent, node))) {
        ZUL_ASSERT_TEXT(false, "false");
        return nullptr;
    }
    return &parent.m_vChilds[parent.m_vChilds.size() - 1];
}

// The caller advances the id between calls and answers for its being unused: nothing here looks it
// up in the tree.
CHipsResource* AppendResourceWithNextId(CHipsSettings&, CHipsResource& parent, std::uint32_t flags,
                                        std::u16string_view name, std::uint32_t id) {
    ZUL_ASSERT_TEXT(!name.empty(), "name");
    // Id 0 and the pair 1 below 1 are kept off the direct path because AddResource treats them
    // specially: it asserts on 0 and reads the pair as the root record.
    if (id != 0 && !(id == ph::kResourceRootId && parent.m_nID == ph::kResourceRootId)) {
        // The node is made in its place, not made apart and copied in: one name, one node.
        cVector<CHipsResource>& children = parent.m_vChilds;
        // Serves both as the index of the new child and as the size to cut back to when naming
        // fails.
        const std::uint32_t before = children.size();
        // Kept for comparison alone. If the address differs after the append, the siblings have
        // been moved to new storage.
        const CHipsResource* storage = children.data();
        if (tessel::Failed(children.emplace_back())) {
            ZUL_ASSERT_TEXT(false, "false");
            return nullptr;
        }
        CHipsResource& node = children[before];
        // The siblings moved with a grown vector: their children point at where they were.
        const auto settle = [&] {
            if (children.data() != storage) RepointChildren(parent);
        };
        // A name that cannot be made takes the node away again, also when it throws.
        bool named = false;
        try {
            RequireWholeText(name, TextField(node, &node.m_strName));
            named = tessel::Succeeded(tessel::AssignWhole(node.m_strName, name.data(), name.size()));
        } catch (...) {
            children.truncate(before);
            settle();
            throw;
        }
        // The unnamed node is cut off before the pointers are settled, and from then on the
        // reference to it must not be used. The return below sees to that.
        if (!named) children.truncate(before);
        settle();
        if (!named) {
            ZUL_ASSERT_TEXT(false, "false");
            return nullptr;
        }
        node.m_nFlags = flags;
        node.m_nID = id;
        node.m_nParentID = parent.m_nID;
        // This path does not go through AppendChild, so the parent pointer is set by hand. Upward
        // walks such as IsSpecialApplicationNode depend on it.
        node.m_pParent = &parent;
        return &node;
    }
    CHipsResource node;
    node.m_nFlags = flags;
    RequireWholeText(name, TextField(node, &node.m_strName));
    if (tessel::Failed(tessel::AssignWhole(node.m_strName, name.data(), name.size()))) {
        ZUL_ASSERT_TEXT(false, "false");
        return nullptr;
    }
    node.m_nID = id;
    node.m_nParentID = parent.m_nID;
    if (zul::Failed(AddResource(parent, node))) {
        ZUL_ASSERT_TEXT(false, "false");
        return nullptr;
    }
    return &parent.m_vChilds[parent.m_vChilds.size() - 1];
}

zul::result_t AddApplication(CHipsApplication& root, const CHipsApplication& node) {
    ZUL_ASSERT_SHARED(tree_detail::ParentPtrGate(), IsParentPtrValid(root), "IsParentPtrValid()");
    if (node.m_nID == ph::kApplicationRootId && node.m_nParentID == ph::kApplicationRootId) {
        // As in AddResource, the name is copied apart first so that a failure changes nothing.
        // Here the root keeps its own m_qwFlags and linked ids.
        cStringObj name;
        if (tessel::Failed(name.assign(node.m_strName, 0, tessel::cSTRING_WHOLE))) return zul::eOutOfMemory;
        root.m_nID = node.m_nID;
        root.m_nParentID = node.m_nParentID;
        root.m_strName = std::move(name);
        return zul::sOk;
    }
    CHipsApplication* parent = root.m_nID == node.m_nParentID ? &root : FindNode(root, node.m_nParentID);
    if (!parent) return zul::eNotFound;
    return AppendChild(*parent, node) ? zul::sOk : zul::eOutOfMemory;
}

CHipsApplication* FindGroupByName(CHipsApplication& root, std::u16string_view name) {
    ZUL_ASSERT_SHARED(tree_detail::ParentPtrGate(), IsParentPtrValid(root), "IsParentPtrValid()");
    if (name.empty() || !ph::IsGroupId(root.m_nID)) return nullptr;
    if (NameIs(root.m_strName, name)) return &root;
    TreeIterator<CHipsApplication> it(root);
    while (CHipsApplication* node = it.Next()) {
        // An application that happens to bear the group's name is passed over, since the id must
        // be a group id too.
        if (ph::IsGroupId(node->m_nID) && NameIs(node->m_strName, name)) return node;
    }
    return nullptr;
}

void RemoveAddressResource(std::uint32_t id, CHipsResource& ipRangeRoot, CHipsResource& webServiceRoot) {
    // Without the user bit the id belongs to a product resource, and both trees are left alone.
    if (!(id & ph::kUserResourcePrefix)) return;
    CHipsResource* found = FindResourceBreadthFirst(ipRangeRoot, id);
    if (!found) found = FindResourceBreadthFirst(webServiceRoot, id);
    if (!found) return;
    ZUL_ASSERT_TEXT(found->m_nParentID == ipRangeRoot.m_nID || found->m_nParentID == webServiceRoot.m_nID,
                    "res->m_nParentID == ipRangeResourceRoot.m_nID || "
                    "res->m_nParentID == webServiceResourceRoot.m_nID");
    // The child is matched by address, not by id, so a sibling with the same id cannot be removed
    // in its place. A node found deeper than the direct children is left standing. The return
    // follows the removal at once because found no longer points at a valid node.
    for (CHipsResource* root : {&ipRangeRoot, &webServiceRoot}) {
        if (root->m_nID != found->m_nParentID) continue;
        for (std::uint32_t i = 0; i < root->m_vChilds.size(); ++i) {
            if (&root->m_vChilds[i] == found) {
                RemoveChildAt(*root, i);
                return;
            }
        }
    }
}

// Looks in m_vecRules, not in m_vecRules2, and skips disabled items even when the pair matches.
// The pointer goes into the list, so it is lost once rules are added or erased.
CHipsRuleItem* FindRule(CHipsSettings& settings, std::uint64_t application, std::uint32_t resource) {
    for (CHipsRuleItem& rule : settings.m_vecRules) {
        if ((rule.m_nFlags & ph::kRuleEnabled) && rule.m_nAppID == application && rule.m_nResID == resource)
            return &rule;
    }
    return nullptr;
}

std::uint16_t GetInheritedAccess(CHipsSettings& settings, std::uint64_t application, std::uint32_t resource) {
    CHipsResource& resRoot = settings.m_resourceRoot;
    CHipsApplication& appRoot = settings.m_applicationRoot;
    // The walk reads the parent pointers: they are made right first.
    SetParentPointers(resRoot);
    SetParentPointers(appRoot);
    CHipsApplication* app = FindNode(appRoot, application);
    CHipsResource* res = FindNode(resRoot, resource);
    std::uint32_t acc = ph::kAllInherited;
    if (!app || !res) return static_cast<std::uint16_t>(acc);
    // Starts at the resource's parent, so a rule of the pair itself does not count as inherited.
    // For a root resource this is null and the walk goes straight to the parent application.
    CHipsResource* resCursor = ResourceParent(resRoot, *res);
    CHipsApplication* appCursor = app;
    for (;;) {
        if (!resCursor) {
            appCursor = ApplicationParent(appRoot, *appCursor);
            if (!appCursor) return static_cast<std::uint16_t>(acc);
            // For a parent application the walk starts again at the resource itself, since that
            // application's own rule for it is inherited as well.
            resCursor = res;
        }
        if (const CHipsRuleItem* rule = FindRule(settings, appCursor->m_nID, resCursor->m_nID)) {
            // A field is taken from the nearest rule that sets it. From 0x8888, a rule with 0x8830
            // gives 0x8830: fields 0 and 1 are settled as 0 and 3. A farther rule with 0x0311 then
            // fills just fields 2 and 3, giving 0x0330, and as no 8 bit is left the walk ends.
            for (int i = 0; i < 4; ++i) {
                if ((Field(acc, i) & 8) && !(Field(rule->m_AccessFlag, i) & 8)) {
                    acc = (acc & ~(0xFu << (4 * i))) | (Field(rule->m_AccessFlag, i) << (4 * i));
                }
            }
            if ((acc & ph::kAllInherited) == 0) return static_cast<std::uint16_t>(acc);
        }
        resCursor = ResourceParent(resRoot, *resCursor);
    }
}

// Calls itself for a group's children and for linked applications. An id that is no longer in the
// tree is ignored, so a list of ids gathered earlier can be worked off even if one deletion has
// taken others with it.
void DeleteApplication(CHipsSettings& settings, std::uint64_t id) {
    CHipsApplication& appRoot = settings.m_applicationRoot;
    CHipsApplication* node = FindNode(appRoot, id);
    if (!node) return;
    if (ph::IsGroupId(node->m_nID)) {
        const CHipsApplication* fallback = FindGroupByName(appRoot, ph::kRestrictedLowGroupName);
        // Without the fallback group the ids fall back as a missing group does in the
        // consistency pass.
        const std::uint64_t fallbackId = fallback && fallback->m_nID != id ? fallback->m_nID : 1;
        if (settings.m_qwMoveAppGroupId == id) settings.m_qwMoveAppGroupId = fallbackId;
        if (settings.m_qwDefaultAppGroupId == id) settings.m_qwDefaultAppGroupId = fallbackId;
        // The group is looked up again on each round and its first child is deleted by id.
        // Deleting a child can also delete linked applications elsewhere in the tree, so neither
        // the node pointer nor a child index survives the call.
        for (;;) {
            node = FindNode(appRoot, id);
            if (!node || node->m_vChilds.empty()) break;
            DeleteApplication(settings, node->m_vChilds[0].m_nID);
        }
    } else if (!(node->m_qwFlags & ph::kApplicationHasLinked)) {
        // The ids are gathered before anything is deleted, because a deletion would change the
        // tree under the iterator. An application that carries the linked flag skips this branch,
        // so its own deletion does not cascade further through links.
        std::vector<std::uint64_t> linked;
        TreeIterator<CHipsApplication> it(appRoot);
        while (const CHipsApplication* other = it.Next()) {
            if (!(other->m_qwFlags & ph::kApplicationHasLinked)) continue;
            for (std::uint64_t linkedId : other->m_vLinkedIds) {
                if (linkedId == id) {
                    linked.push_back(other->m_nID);
                    break;
                }
            }
        }
        // Copied because the deletions below can move or free the node that owns the text. From
        // here on node must not be read.
        const std::u16string name(View(node->m_strName));
        for (std::uint64_t linkedId : linked) DeleteApplication(settings, linkedId);
        if (CHipsResource* protectedRoot = FindNode(settings.m_resourceRoot, ph::kProtectedApplicationsId)) {
            bool removed = false;
            RemoveChildrenIf(*protectedRoot, [&](const CHipsResource& r) {
                // Once one match is found the predicate refuses the rest, so a single resource
                // with this path is removed even if several exist.
                if (removed) return false;
                const cFileResource* file = tessel::RecordCast<cFileResource>(r.m_data.get());
                removed = file && NameIs(file->m_path, name);
                return removed;
            });
        }
    }
    for (cVector<CHipsRuleItem>* rules : {&settings.m_vecRules, &settings.m_vecRules2}) {
        RemoveRulesIf(*rules, [&](const CHipsRuleItem& r) { return r.m_nAppID == id; });
    }
    RemoveNode(appRoot, id);
}

bool IsSpecialApplicationNode(const CHipsApplication& node) {
    const std::uint64_t id = node.m_nID;
    // Directly below the root, just the product groups go on to the tests below: 0x80000005 does,
    // 0x80000008 is special at once.
    if (node.m_nParentID == ph::kApplicationRootId &&
        !(id >= ph::kFirstProductGroupId && id <= ph::kLastProductGroupId))
        return true;
    if (id == ph::kSpecialGroupAId || id == ph::kSpecialGroupBId || id == ph::kSpecialGroupAWideId) return true;
    // Starts at the parent because the line above has already compared the node's own id. The next
    // loop starts at the node itself, whose id has not been compared with that group yet. A null
    // parent pointer ends either loop as if the root were reached.
    for (const CHipsApplication* a = node.m_pParent; a; a = a->m_pParent) {
        if (a->m_nID == ph::kSpecialGroupAWideId) return true;
        if (a->m_nID == ph::kApplicationRootId) break;
    }
    for (const CHipsApplication* a = &node; a; a = a->m_pParent) {
        if (a->m_nID == ph::kSpecialGroupBWideId) return true;
        if (a->m_nID == ph::kApplicationRootId) break;
    }
    return false;
}

zul::result_t ResolveGroupAccess(const GroupResolutionNodes& groups, cVector<CHipsRuleItem>& rules) {
    // Returns before groups.root is dereferenced, so an empty list needs no tree. Otherwise root
    // must be set, while group6 and group7 may be null and then match nothing.
    if (rules.empty()) return zul::sOk;
    CHipsApplication& root = *groups.root;
    for (CHipsRuleItem& rule : rules) {
        if (rule.m_nType == ph::kPacketRuleType) continue;
        for (int i = 0; i < 4; ++i) {
            // Just the low two bits are compared, so a field of 9, value 1 with the inherited bit,
            // is rewritten too.
            if ((Field(rule.m_AccessFlag, i) & 3) != 1) continue;
            std::uint32_t value = 0;
            if (rule.m_nResID == ph::kAlwaysAllowedResourceA || rule.m_nResID == ph::kAlwaysAllowedResourceB) {
                value = 3;
            } else {
                const CHipsApplication* top = FindNode(root, rule.m_nAppID);
                if (!top) return zul::eInvalidState;
                // Climbs by parent id to the node directly below the root, which decides. It uses
                // no parent pointers, so it works before SetParentPointers has run. Reaching the
                // root inside the loop means its own parent id is a different one, which is
                // reported as an invalid state.
                while (top->m_nParentID != root.m_nID) {
                    if (top->m_nID == root.m_nID) return zul::eInvalidState;
                    top = FindNode(root, top->m_nParentID);
                    if (!top) return zul::eInvalidState;
                }
                const bool group7 = groups.group7 && top->m_nID == groups.group7->m_nID;
                const bool group6 = groups.group6 && top->m_nID == groups.group6->m_nID;
                value = (group7 || (group6 && (rule.m_nType == 5 || rule.m_nType == 7))) ? 3 : 0;
            }
            // Replaces the two value bits and keeps the upper two of the field. With value 3,
            // access 0x0091 becomes 0x0093 after field 0 and 0x00B3 after field 1.
            rule.m_AccessFlag = (rule.m_AccessFlag & ~(3u << (4 * i))) | (value << (4 * i));
        }
    }
    return zul::sOk;
}

namespace {

// A child is misplaced when its parent id is not the id of the node that holds it. Its subtree is
// not searched, as it goes with the node. Ids are gathered first because deleting during the walk
// would shift the vectors being walked.
bool DeleteMisplacedApplications(CHipsSettings& settings) {
    std::vector<std::uint64_t> misplaced;
    struct Walk {
        std::vector<std::uint64_t>& out;
        void operator()(const CHipsApplication& node) const {
            for (const CHipsApplication& child : node.m_vChilds) {
                if (child.m_nParentID != node.m_nID) {
                    out.push_back(child.m_nID);
                } else {
                    (*this)(child);
                }
            }
        }
    };
    Walk{misplaced}(settings.m_applicationRoot);
    for (std::uint64_t id : misplaced) DeleteApplication(settings, id);
    return !misplaced.empty();
}

// No copy of a repeated id is kept, because links and rules name the id and cannot tell the copies
// apart: of 5, 5 and 7, just 7 stays. The second set keeps an id that occurs three times from
// being listed twice.
bool DeleteDuplicatedApplications(CHipsSettings& settings) {
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::uint64_t> duplicated;
    std::unordered_set<std::uint64_t> collected;
    TreeIterator<CHipsApplication> it(settings.m_applicationRoot);
    while (const CHipsApplication* node = it.Next()) {
        if (!seen.insert(node->m_nID).second && collected.insert(node->m_nID).second) duplicated.push_back(node->m_nID);
    }
    for (std::uint64_t id : duplicated) {
        while (const CHipsApplication* node = FindNode(settings.m_applicationRoot, id)) {
            // The search can return the root itself. It is not to be deleted, and without the
            // break the loop would go on finding it.
            if (node == &settings.m_applicationRoot) break;
            DeleteApplication(settings, id);
        }
    }
    return !duplicated.empty();
}

bool RemoveEmptyResources(CHipsResource& root) {
    return RemoveChildrenIf(root, [](const CHipsResource& r) {
        // A resource goes when it has no children, no data, no keep flag and not the one excepted
        // name. A parent emptied by this pass stays, because it was tested while it still had
        // children.
        const bool drop = r.m_vChilds.empty() && !r.m_data && !(r.m_nFlags & ph::kResourceKeptByCleanup) &&
                          !NameIs(r.m_strName, u"ZRIPRanges");
        if (drop) ZUL_ASSERT_TEXT(r.m_nID != 0, "Res.m_nID");
        return drop;
    });
}

bool RemoveMisnamedProtectedApplications(CHipsResource& root) {
    return RemoveChildrenIf(root, [](const CHipsResource& r) {
        const bool named = NameIs(r.m_strName, u"ZRProtected applications");
        // Name and id must agree both ways: the name under another id is dropped, and so is the id
        // under another name.
        return named != (r.m_nID == ph::kProtectedApplicationsId);
    });
}

// Application id 0 and second resource id 0 count as "none" and are accepted, while the first
// resource is required. RemoveDanglingRules tests the exact opposite, so change the two together.
bool RuleIsValid(const CHipsRuleItem& rule, const std::unordered_set<std::uint64_t>& apps,
                 const std::unordered_set<std::uint32_t>& resources) {
    return (rule.m_nAppID == 0 || apps.count(rule.m_nAppID)) && rule.m_nResID != 0 && resources.count(rule.m_nResID) &&
           (rule.m_nResID2 == 0 || resources.count(rule.m_nResID2));
}

// The first node met with an id keeps it. A later one gets a new id if no valid rule of m_vecRules
// uses the old one. Otherwise the rules and the nodes of that id all go, since the rule does not
// say which node it means.
bool FixDuplicatedResources(CHipsSettings& settings) {
    CHipsResource& root = settings.m_resourceRoot;
    const std::unordered_set<std::uint64_t> apps = IdsOf(settings.m_applicationRoot);
    const std::unordered_set<std::uint32_t> resources = IdsOf(root);
    std::unordered_set<std::uint32_t> used;
    for (const CHipsRuleItem& rule : settings.m_vecRules) {
        if (RuleIsValid(rule, apps, resources)) used.insert(rule.m_nResID);
    }
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::uint32_t> removal;
    std::unordered_set<std::uint32_t> marked;
    bool changed = false;
    TreeIterator<CHipsResource> it(root);
    while (CHipsResource* node = it.Next()) {
        if (seen.insert(node->m_nID).second) continue;
        if (used.count(node->m_nID)) {
            if (marked.insert(node->m_nID).second) removal.push_back(node->m_nID);
            continue;
        }
        // The new id keeps the kind bits of the old one. The direct children must follow with
        // their parent id, while deeper nodes name parents whose ids have not changed.
        const std::uint32_t fresh = NextResourceId(root, node->m_nID & ph::kResourceKindMask);
        node->m_nID = fresh;
        for (CHipsResource& child : node->m_vChilds) child.m_nParentID = fresh;
        changed = true;
    }
    // Put off until the walk is over, as removals would disturb the iterator. Subtrees go along
    // with the nodes, and rules on ids inside them are left for RemoveDanglingRules.
    for (std::uint32_t id : removal) {
        for (cVector<CHipsRuleItem>* rules : {&settings.m_vecRules, &settings.m_vecRules2}) {
            RemoveRulesIf(*rules, [&](const CHipsRuleItem& r) { return r.m_nResID == id; });
        }
        RemoveChildrenIf(root, [&](const CHipsResource& r) { return r.m_nID == id; });
        changed = true;
    }
    return changed;
}

ZUL_SHARED_GATE(ExclusionDataGate)

bool DropDuplicatedExclusions(CHipsResource& root) {
    // A tree without the exclusions root has nothing to compare and counts as unchanged.
    CHipsResource* excludes = FindNode(root, ph::kExclusionsRootId);
    if (!excludes) return false;
    std::unordered_set<std::uint64_t> keys;
    bool changed = false;
    for (std::uint32_t i = 0; i < excludes->m_vChilds.size();) {
        const CHipsResource& child = excludes->m_vChilds[i];
        ZUL_ASSERT_TEXT(child.m_vChilds.empty(), "excludes[i].m_vChilds.empty()");
        // No key can be formed without data, so the pass stops by throwing instead of guessing
        // whether the entry is a duplicate.
        if (!child.m_data) throw zul::detail::CheckFailed(ExclusionDataGate(), kRecordsSource, 2761);
        std::uint64_t key = 0;
        if (const cFileResource* file = tessel::RecordCast<cFileResource>(child.m_data.get())) {
            key = zul::HashText(View(file->m_path));
        } else if (const cRegKeyResource* reg = tessel::RecordCast<cRegKeyResource>(child.m_data.get())) {
            // The two texts are hashed apart and then together, so where one ends and the other
            // begins counts: "ab" with "c" gives other parts than "a" with "bc".
            const std::uint64_t parts[2] = {zul::HashText(View(reg->m_keyPath)), zul::HashText(View(reg->m_valueName))};
            key = zul::HashBytes(parts, sizeof parts);
        } else {
            ZUL_ASSERT_TEXT(false, "false");
        }
        // A key already in the set marks a repeat, so the first exclusion of a key stays and later
        // ones go. The index moves on just when nothing was removed.
        if (!keys.insert(key).second) {
            RemoveChildAt(*excludes, i);
            changed = true;
        } else {
            ++i;
        }
    }
    return changed;
}

bool FixMoveGroup(CHipsSettings& settings) {
    const std::uint64_t id = settings.m_qwMoveAppGroupId;
    // Values below 4 are accepted without a lookup, among them 1, the fallback set below and in
    // DeleteApplication. A larger id must name an existing group: one that names an application is
    // reset as well.
    if (id < 4) return false;
    const CHipsApplication* group = FindNode(settings.m_applicationRoot, id);
    if (group && ph::IsGroupId(group->m_nID)) return false;
    settings.m_qwMoveAppGroupId = 1;
    return true;
}

bool RemoveDanglingRules(CHipsSettings& settings) {
    // The id sets are built afresh here, after the other steps have removed and renumbered nodes.
    // Sets from an earlier step would let rules on vanished nodes through.
    const std::unordered_set<std::uint64_t> apps = IdsOf(settings.m_applicationRoot);
    const std::unordered_set<std::uint32_t> resources = IdsOf(settings.m_resourceRoot);
    bool changed = false;
    for (cVector<CHipsRuleItem>* rules : {&settings.m_vecRules, &settings.m_vecRules2}) {
        changed |= RemoveRulesIf(*rules, [&](const CHipsRuleItem& r) {
            return (r.m_nAppID != 0 && !apps.count(r.m_nAppID)) || r.m_nResID == 0 || !resources.count(r.m_nResID) ||
                   (r.m_nResID2 != 0 && !resources.count(r.m_nResID2));
        });
    }
    return changed;
}

}  // namespace

// The results are joined with |=, which runs a step whatever the earlier ones returned; a
// short-circuiting || would skip the rest after the first change. Resetting parent pointers is not
// counted as a change.
bool MakeConsistent(CHipsSettings& settings) {
    bool changed = false;
    SetParentPointers(settings.m_applicationRoot);
    changed |= DeleteMisplacedApplications(settings);
    changed |= DeleteDuplicatedApplications(settings);
    SetParentPointers(settings.m_resourceRoot);
    changed |= RemoveEmptyResources(settings.m_resourceRoot);
    changed |= RemoveMisnamedProtectedApplications(settings.m_resourceRoot);
    changed |= FixDuplicatedResources(settings);
    changed |= DropDuplicatedExclusions(settings.m_resourceRoot);
    changed |= FixMoveGroup(settings);
    // Has to stay last: the steps above can delete applications and whole resource subtrees, and
    // this one clears the rules that named them.
    changed |= RemoveDanglingRules(settings);
    return changed;
}

zul::interface_ptr_t<zul::ITracer> GetTracer(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<zul::ITracer> tracer;
    ZUL_ASSERT_SHARED(ServiceLocatorGate(), serviceLocator != nullptr, "sl && iface");
    // The pointer is tested again after the assertion, so a null locator yields an empty tracer.
    // Callers must be ready for an empty one.
    if (serviceLocator) zul::GetInterface(serviceLocator, tracer);
    return tracer;
}

}  // namespace pex_settings_compatibility::hips
