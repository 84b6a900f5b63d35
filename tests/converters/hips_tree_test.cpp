// The HIPS tree operations: ids, lookup, iteration, appending and removal, inherited access,
// group resolution and deleting applications.
#include "converters/hips/hips_tree.h"

#include <vector>

#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_ids.h"
#include "hips_test_fixture.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility::hips;

using HipsTreeTest = HipsTest;

// The next id is one above the highest id with the given prefix, or the prefix itself when the
// tree has none. With prefix 0 and the ids 2, 3 and 0x20000000 the answer is 4, because 0x20000000
// belongs to another prefix.
TEST_F(HipsTreeTest, NextResourceIdIsOrderIndependent) {
    struct Case {
        std::vector<std::uint32_t> ids;
        std::uint32_t prefix;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {{0x40000003, 0x40000001}, 0x40000000, 0x40000004},
        {{0x40000001, 0x40000003}, 0x40000000, 0x40000004},
        {{}, 0x40000000, 0x40000000},
        {{2, 3, 0x20000000}, 0x40000000, 0x40000000},
        {{2, 3, 0x20000000}, 0, 4},
        {{0x30000005}, 0x30000000, 0x30000006},
    };
    for (const Case& c : cases) {
        CHipsResource root;
        root.m_nID = root.m_nParentID = 1;
        // The root and this holder have the ids 1 and 2, which fall under prefix 0, so they don't
        // disturb the cases with other prefixes.
        CHipsResource* holder = AddRes(root, 2, "files");
        for (std::uint32_t id : c.ids) AddRes(*holder, id);
        EXPECT_EQ(NextResourceId(root, c.prefix), c.expected) << std::hex << c.prefix;
    }
}

// Unlike NextResourceId, this looks at the low 28 bits of every id, whatever its prefix, and then
// adds the prefix of the requested kind: 0x40000000 for kind 1, 0x30000000 for kind 0.
TEST_F(HipsTreeTest, NextChildResourceIdIsAboveEveryMaskedId) {
    CHipsResource root;
    root.m_nID = root.m_nParentID = 1;
    // The root's own id counts: its low part is 1, so the first child id ends in 2.
    EXPECT_EQ(NextChildResourceId(root, 1), 0x40000002u);
    CHipsResource* a = AddRes(root, 0x40000010);
    AddRes(*a, 0x30000020);
    // The low part 0x20 comes from an id with prefix 0x30000000, yet it also bounds an id of kind
    // 1. Looking at the 0x40000000 ids alone would stop at 0x10.
    EXPECT_GT(NextChildResourceId(root, 1) & 0x0FFFFFFFu, 0x20u);
    EXPECT_EQ(NextChildResourceId(root, 1) & 0xF0000000u, 0x40000000u);
    EXPECT_EQ(NextChildResourceId(root, 0) & 0xF0000000u, 0x30000000u);
}

// The count gives what a walk of the tree would give after each renumbering or attachment.
TEST_F(HipsTreeTest, CountedChildIdsAreThoseOfAWalk) {
    CHipsResource root;
    root.m_nID = root.m_nParentID = 1;
    // Room is reserved because AddRes returns pointers into the child vector; growth would move
    // the nodes and leave files and top dangling.
    static_cast<void>(root.m_vChilds.reserve(8));
    CHipsResource* files = AddRes(root, 2, "files");
    static_cast<void>(files->m_vChilds.reserve(8));
    CHipsResource* deep = AddRes(*AddRes(*files, 0x30000005, "branch"), 0x30000006, "deep");
    AddRes(root, 5004, "exclusions");
    ChildResourceIds ids(root);
    // Each step compares the kept count with a fresh walk for both kinds, so a count that misses a
    // change shows up at the step that caused it.
    const auto check = [&](const char* what) {
        for (const std::uint32_t kind : {0u, 1u}) {
            EXPECT_EQ(ids.Next(kind), NextChildResourceId(root, kind)) << what << " kind " << kind;
        }
    };
    check("at the start");
    // A leaf deep down takes an id: its depth counts.
    deep->m_nID = ids.Next(0);
    // The id was written straight into the node, so the count learns of it only through this call.
    ids.Placed(*deep);
    check("after a deep renumbering");
    // A node attached at the top level with an id far above.
    CHipsResource* top = AddRes(root, 0x40000100, "appended");
    ids.Placed(*top);
    check("after an attachment");
    // A node attached with a low id changes nothing.
    ids.Placed(*AddRes(*FindNode(root, 5004u), 0x40000001, "low"));
    check("after a low attachment");
    // A node whose parent chain is broken makes the count walk again.
    CHipsResource* loose = AddRes(*deep, 0x40000200, "loose");
    // Loose can no longer be followed up to the root through its parent pointers, so its place in
    // the tree can't be told from the node alone.
    deep->m_pParent = nullptr;
    ids.Placed(*loose);
    check("after a broken chain");
    // Near the top of the range the walk decides.
    FindNode(root, 5004u)->m_nID = 0x0FFFFFF0u;
    // The id was changed without a call to Placed, so the kept count no longer fits the tree and
    // must be dropped before the next question. Above 0x0FFFFFF0 only 15 low values are left
    // before the prefix bits begin.
    ids.Forget();
    check("near the top of the range");
}

TEST_F(HipsTreeTest, NextApplicationAndRuleIds) {
    CHipsApplication root;
    root.m_nID = root.m_nParentID = 0x80000001u;
    // The root's id, 0x80000001, doesn't count: numbering starts at zero below either prefix.
    EXPECT_EQ(NextApplicationId(root, false), 0x40000000u);
    EXPECT_EQ(NextApplicationId(root, true), 0xC0000000u);
    CHipsApplication* g = AddApp(root, 0x80000006u);
    AddApp(*g, 0x40000007u);
    AddApp(*g, 0xFFFFFFFF8000000Aull);  // negative: ignored
    AddApp(*g, 2);
    // Both prefixes share one sequence: the highest low part that counts is the 7 of 0x40000007,
    // so the next is 8 under either. The negative id would have given 0xB.
    EXPECT_EQ(NextApplicationId(root, false), 0x40000008u);
    EXPECT_EQ(NextApplicationId(root, true), 0xC0000008u);

    cVector<CHipsRuleItem> rules;
    // Rule numbering starts at 1, not 0, in an empty list.
    EXPECT_EQ(NextRuleId(rules, 1), 0x40000001u);
    EXPECT_EQ(NextRuleId(rules, 0), 0x20000001u);
    AddRule(rules, 0x40000005, 0, 1, 0);
    AddRule(rules, 0x20000009, 0, 1, 0);
    AddRule(rules, 0x80000002u, 0, 1, 0);
    // The highest whole id decides, not the highest low part: 0x80000002 plus one is 0x80000003,
    // and kind 0 sets the bit 0x20000000, which gives 0xA0000003. The 9 of 0x20000009 plays no
    // part.
    EXPECT_EQ(NextRuleId(rules, 0), 0xA0000003u);
}

// Covers lookup with the parent reported, removal of a whole branch, and the capacity after an
// append to a full child vector.
TEST_F(HipsTreeTest, FindRemoveAndAppend) {
    CHipsResource root;
    root.m_nID = root.m_nParentID = 1;
    CHipsResource* parent = nullptr;
    // The root is found by its own id but has no parent to report.
    EXPECT_EQ(FindNode(root, 1u, &parent), &root);
    EXPECT_EQ(parent, nullptr);
    AddRes(root, 2, "a");
    CHipsResource* b = AddRes(root, 3, "b");
    AddRes(*b, 30, "b1");
    AddRes(root, 4, "c");
    CHipsResource* found = FindNode(root, 30u, &parent);
    ASSERT_NE(found, nullptr);
    // Compared with the slot, not with b: the third child made the vector of capacity 2 grow,
    // which moved the nodes and left b stale.
    EXPECT_EQ(parent, &root.m_vChilds[1]);
    EXPECT_EQ(FindNode(root, 99u), nullptr);

    // Removal takes the branch with it, so 30 goes too, and closes the gap, so the node 4 moves
    // down to index 1.
    RemoveNode(root, 3u);
    ASSERT_EQ(root.m_vChilds.size(), 2u);
    EXPECT_EQ(root.m_vChilds[0].m_nID, 2u);
    EXPECT_EQ(root.m_vChilds[1].m_nID, 4u);
    EXPECT_EQ(FindNode(root, 30u), nullptr);
    EXPECT_TRUE(IsParentPtrValid(root));
    RemoveNode(root, 1u);  // the root stays
    EXPECT_EQ(root.m_vChilds.size(), 2u);

    CHipsResource full;
    full.m_nID = 5;
    for (std::uint32_t id : {51u, 52u}) AddRes(full, id);
    ASSERT_EQ(full.m_vChilds.capacity(), 2u);
    AddRes(full, 53);
    // AddRes goes through push_back: a full vector of 2 grows to 2 * (2 + 1) = 6.
    EXPECT_EQ(full.m_vChilds.capacity(), 6u);
    CHipsResource four;
    for (std::uint32_t id : {61u, 62u, 63u}) AddRes(four, id);
    ASSERT_EQ(four.m_vChilds.size(), 3u);
    while (four.m_vChilds.size() < four.m_vChilds.capacity()) AddRes(four, 64);
    // The loop above has used up the spare capacity, so the next append has to grow. The repeated
    // id 64 doesn't matter here.
    const std::uint32_t n = four.m_vChilds.size();
    CHipsResource extra;
    extra.m_nID = 70;
    ASSERT_NE(AppendChild(four, extra), nullptr);
    // AppendChild follows the same growth rule as push_back: from 6 full slots to 14.
    EXPECT_EQ(four.m_vChilds.capacity(), 2 * (n + 1));
}

// The same id is placed at several depths, with the deeper copies added first, so a depth-first
// search would return the wrong node.
TEST_F(HipsTreeTest, BreadthFirstFindsTheNodeOfTheIdNearestTheStart) {
    // 1: 2 (20 (9), 21), 3 (9 (90)), 9; 4 (40 (5), 5)
    CHipsResource root;
    root.m_nID = root.m_nParentID = 1;
    CHipsResource* two = AddRes(root, 2, "two");
    // This 9 is three levels down in the first branch; the search has to pass it over for the one
    // directly below the root.
    AddRes(*AddRes(*two, 20, "deep"), 9, "deepest nine");
    AddRes(*two, 21);
    AddRes(*AddRes(root, 3, "three"), 9, "second-level nine");
    AddRes(*FindNode(root, 3u)->m_vChilds.begin(), 90);
    AddRes(root, 9, "top-level nine");
    CHipsResource* four = AddRes(root, 4, "four");
    AddRes(*AddRes(*four, 40), 5, "deep five");
    AddRes(*four, 5, "five");
    struct Case {
        std::uint32_t id;
        const char* name;  // of the node found; null for none
    };
    for (const Case& c : {Case{9, "top-level nine"}, Case{5, "five"}, Case{1, "r"}, Case{90, "r"},
                          Case{77, nullptr}}) {
        const CHipsResource* found = FindResourceBreadthFirst(root, c.id);
        if (!c.name) {
            EXPECT_EQ(found, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.id;
        // The root was given no name, so its text isn't compared; the check after the loop
        // compares its address instead.
        if (c.id != 1) {
            EXPECT_EQ(Text(found->m_strName), c.name) << c.id;
        }
        EXPECT_EQ(found->m_nID, c.id);
    }
    EXPECT_EQ(FindResourceBreadthFirst(root, 1u), &root);
    // The search stays below its start: under node 2 the only 9 is the child of 20.
    EXPECT_EQ(FindResourceBreadthFirst(*FindNode(root, 2u), 9u)->m_nParentID, 20u);
}

TEST_F(HipsTreeTest, AppendingToAFullVectorOfThreeGrowsToEight) {
    CHipsResource node;
    // An exact reserve gives a capacity that the growth rule wouldn't produce by itself, and a
    // full vector of 3 tells the rule apart from plain doubling: 2 * (3 + 1) is 8, not 6.
    ASSERT_EQ(node.m_vChilds.reserve(3), 0u);
    for (std::uint32_t id : {1u, 2u, 3u}) AddRes(node, id);
    ASSERT_EQ(node.m_vChilds.capacity(), 3u);
    CHipsResource extra;
    extra.m_nID = 4;
    CHipsResource* child = AppendChild(node, extra);
    ASSERT_NE(child, nullptr);
    // The extra node had no parent pointer set; AppendChild sets it on the stored copy.
    EXPECT_EQ(child->m_pParent, &node);
    EXPECT_EQ(node.m_vChilds.capacity(), 8u);
}

TEST_F(HipsTreeTest, IteratorRepairsStaleParentPointers) {
    CHipsResource root;
    root.m_nID = root.m_nParentID = 1;
    CHipsResource* a = AddRes(root, 2);
    AddRes(*a, 20);
    AddRes(root, 3);
    CHipsResource bogus;
    // Only the pointer is wrong, while the node stays in its parent's vector, so the vectors still
    // describe the right tree and the pointers can be rebuilt from them.
    root.m_vChilds[1].m_pParent = &bogus;
    EXPECT_FALSE(IsParentPtrValid(root));
    std::vector<std::uint32_t> order;
    // The walk yields each node before its children, leaves out the root, and ends with null. It
    // repairs pointers as it goes, so it has to run to the end before the whole tree is valid
    // again.
    TreeIterator<CHipsResource> it(root);
    while (CHipsResource* node = it.Next()) order.push_back(node->m_nID);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 20, 3}));
    EXPECT_TRUE(IsParentPtrValid(root));
    root.m_vChilds[0].m_vChilds[0].m_pParent = &bogus;
    // Here the stale pointer is one level deeper and no iterator runs, so the repair must descend
    // by itself.
    SetParentPointers(root);
    EXPECT_TRUE(IsParentPtrValid(root));
    EXPECT_EQ(GetParentNode(root, root), nullptr);
}

TEST_F(HipsTreeTest, AddResourceAttachesAndPassesFlagsUp) {
    CHipsSettings s;
    InitRoots(s);
    CHipsResource* files = AddRes(s.m_resourceRoot, 2, "files", 0x20);
    (void)files;
    CHipsResource node;
    node.m_nID = 40;
    node.m_nParentID = 2;
    node.m_nFlags = 0x23;
    // The parent is found through m_nParentID. The child's flags are merged into it: 0x20 with
    // 0x23 gives 0x23.
    EXPECT_EQ(AddResource(s.m_resourceRoot, node), 0u);
    EXPECT_EQ(s.m_resourceRoot.m_vChilds[0].m_nFlags, 0x23u);
    node.m_nParentID = 77;
    // An unknown parent id, here 77, is refused with a status and nothing is attached.
    EXPECT_EQ(AddResource(s.m_resourceRoot, node), 0x8000004Cu);
    node.m_nParentID = 1;
    // The node still has the flags 0x23, so they would show in the root if flags were passed that
    // far.
    node.m_nID = 41;
    EXPECT_EQ(AddResource(s.m_resourceRoot, node), 0u);
    EXPECT_EQ(s.m_resourceRoot.m_nFlags, 0x20u) << "the root's flags are not touched";

    CHipsResource* fresh = AppendResource(s, s.m_resourceRoot.m_vChilds[0], 0x20, u"new");
    ASSERT_NE(fresh, nullptr);
    // None of the ids present (1, 2, 40 and 41) has the prefix 0x40000000, so the numbering begins
    // at the prefix itself.
    EXPECT_EQ(fresh->m_nID, 0x40000000u);
    EXPECT_EQ(fresh->m_nParentID, 2u);
    EXPECT_EQ(Text(fresh->m_strName), "new");

    CHipsApplication app;
    app.m_nID = 0x40000001;
    app.m_nParentID = 0x80000099u;
    EXPECT_EQ(AddApplication(s.m_applicationRoot, app), 0x8000004Cu);
    app.m_nParentID = 0x80000001u;
    EXPECT_EQ(AddApplication(s.m_applicationRoot, app), 0u);
}

TEST_F(HipsTreeTest, RootNodesAndParentLookup) {
    CHipsResource root;
    CHipsResource top;
    // An id equal to the parent id marks a root. AddResource then copies the fields into the given
    // root instead of attaching a child, which is why the child list stays empty.
    top.m_nID = top.m_nParentID = 1;
    top.m_nFlags = 0x7;
    Set(top.m_strName, "ZRRoot");
    EXPECT_EQ(AddResource(root, top), 0u);
    EXPECT_EQ(root.m_nID, 1u);
    EXPECT_EQ(root.m_nFlags, 0x7u);
    EXPECT_EQ(Text(root.m_strName), "ZRRoot");
    EXPECT_TRUE(root.m_vChilds.empty());

    CHipsResource* a = AddRes(root, 2);
    CHipsResource* b = AddRes(*a, 20);
    // Clearing the pointer makes GetParentNode search the tree instead of answering from the node.
    b->m_pParent = nullptr;
    EXPECT_EQ(GetParentNode(root, *b), &root.m_vChilds[0]);
    EXPECT_EQ(b->m_pParent, &root.m_vChilds[0]) << "the parent found is cached";

    CHipsApplication apps;
    CHipsApplication appRoot;
    appRoot.m_nID = appRoot.m_nParentID = 0x80000001u;
    Set(appRoot.m_strName, "all");
    EXPECT_EQ(AddApplication(apps, appRoot), 0u);
    EXPECT_EQ(apps.m_nID, 0x80000001u);
    EXPECT_EQ(Text(apps.m_strName), "all");
    CHipsApplication* g = AddApp(apps, 0x80000006u);
    AddApp(*g, 0x40000001u);
    // Application ids are 64 bits wide, so the literal is cast to match. The group's application
    // goes with it.
    RemoveNode(apps, std::uint64_t{0x80000006u});
    EXPECT_TRUE(apps.m_vChilds.empty());
}

TEST_F(HipsTreeTest, GroupsAreFoundByName) {
    CHipsApplication root;
    root.m_nID = root.m_nParentID = 0x80000001u;
    CHipsApplication* g = AddApp(root, 0x80000006u, "ZRAppTrusted");
    // This one comes first in the walk and has the wanted name, so a search that didn't tell
    // groups from applications would return it instead of 0x80000007.
    AddApp(*g, 0x40000001u, "ZRAppRestrictedLow");  // an application: not a group
    AddApp(root, 0x80000007u, "ZRAppRestrictedLow");
    CHipsApplication* found = FindGroupByName(root, u"ZRAppRestrictedLow");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_nID, 0x80000007u);
    // An empty name finds nothing instead of matching some unnamed node.
    EXPECT_EQ(FindGroupByName(root, u""), nullptr);
    EXPECT_EQ(FindGroupByName(root, u"none"), nullptr);
}

TEST_F(HipsTreeTest, InheritedAccessOrder) {
    // Applications: root > group G > app A. Resources: root > P > R.
    CHipsSettings s;
    InitRoots(s);
    CHipsApplication* g = AddApp(s.m_applicationRoot, 0x80000006u, "G");
    AddApp(*g, 0x40000001u, "A");
    CHipsResource* p = AddRes(s.m_resourceRoot, 2, "P");
    AddRes(*p, 20, "R");
    const std::uint64_t A = 0x40000001u, G = 0x80000006u;

    struct Case {
        const char* what;
        std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> rules;
        std::uint16_t expected;
    };
    // Each hex digit is resolved separately, and 8 means not set here, so a later pair may fill
    // it. The application is tried with all the resource's ancestors before its group is tried. In
    // the fourth case (A, 2) gives the last digit 3 and (G, 20) fills the other three with 0,
    // hence 0x0003. The pair asked about is itself skipped.
    const Case cases[] = {
        {"only the pair itself", {{A, 20, 0x0000}}, 0x8888},
        {"the resource's parent", {{A, 2, 0x8883}}, 0x8883},
        {"the application's parent on the resource", {{G, 20, 0x8830}}, 0x8830},
        {"nearer pairs first", {{G, 20, 0x0000}, {A, 2, 0x8883}}, 0x0003},
        {"(A, root) before (G, R)", {{A, 1, 0x3888}, {G, 20, 0x2222}}, 0x3222},
        {"missing node", {}, 0x8888},
    };
    for (const Case& c : cases) {
        // The tree is shared by all the cases, so the rules must be emptied or an earlier case
        // would leak into the next.
        s.m_vecRules.clear();
        for (const auto& [app, res, access] : c.rules) AddRule(s.m_vecRules, 1, app, res, access);
        EXPECT_EQ(GetInheritedAccess(s, A, 20), c.expected) << c.what;
    }
    // An application that isn't in the tree inherits nothing, so every digit stays at 8.
    EXPECT_EQ(GetInheritedAccess(s, 0x40000099u, 20), 0x8888);
    // A disabled rule is never found.
    s.m_vecRules.clear();
    // The last argument is the flags word; 0 disables the rule, though it would otherwise answer
    // the query as in the second case.
    AddRule(s.m_vecRules, 1, A, 2, 0x8883, 0);
    EXPECT_EQ(GetInheritedAccess(s, A, 20), 0x8888);
    EXPECT_EQ(FindRule(s, A, 2), nullptr);
}

TEST_F(HipsTreeTest, GroupResolution) {
    CHipsSettings s;
    InitRoots(s);
    CHipsApplication* g6 = AddApp(s.m_applicationRoot, 0x80000006u);
    // The application 0x40000001 sits two levels below group 6, so membership must hold through a
    // subgroup as well.
    CHipsApplication* sub = AddApp(*g6, 0x80000020u);
    AddApp(*sub, 0x40000001u);
    CHipsApplication* g7 = AddApp(s.m_applicationRoot, 0x80000007u);
    AddApp(*g7, 0x40000002u);
    cVector<CHipsRuleItem> rules;
    AddRule(rules, 1, 0x40000001u, 10, 0x8815, 1, 5);    // group 6, type 5: allowed
    AddRule(rules, 2, 0x40000001u, 10, 0x8881, 1, 0);    // group 6, other type: 0
    AddRule(rules, 3, 0x40000002u, 10, 0x1111, 1, 0);    // group 7: allowed everywhere
    AddRule(rules, 4, 0x40000099u, 5366, 0x8881, 1, 0);  // always allowed, no application needed
    AddRule(rules, 5, 0x40000099u, 10, 0x8881, 1, 4);    // packet rule: skipped
    GroupResolutionNodes groups{FindNode(s.m_applicationRoot, std::uint64_t{0x80000006u}),
                                FindNode(s.m_applicationRoot, std::uint64_t{0x80000007u}), &s.m_applicationRoot};
    // Access flags are rewritten in place, digit by digit. Where access is allowed, 1 becomes 3
    // and 5 becomes 7, so 0x8815 turns into 0x8837; where it is not, 1 becomes 0, so 0x8881 turns
    // into 0x8880. Digits of 8 are left as they are.
    EXPECT_EQ(ResolveGroupAccess(groups, rules), 0u);
    EXPECT_EQ(rules[0].m_AccessFlag, 0x8837u);
    EXPECT_EQ(rules[1].m_AccessFlag, 0x8880u);
    EXPECT_EQ(rules[2].m_AccessFlag, 0x3333u);
    EXPECT_EQ(rules[3].m_AccessFlag, 0x8883u);
    EXPECT_EQ(rules[4].m_AccessFlag, 0x8881u);
    AddRule(rules, 6, 0x40000099u, 10, 0x8881);
    // This rule names an application that isn't in the tree and, unlike rules 4 and 5, has neither
    // the resource 5366 nor the packet type 4 to spare it the lookup, so the call fails.
    EXPECT_EQ(ResolveGroupAccess(groups, rules), 0x8000006Au);
    cVector<CHipsRuleItem> empty;
    EXPECT_EQ(ResolveGroupAccess(groups, empty), 0u);
}

// Deleting the group that two settings refer to must redirect both to the remaining group, or they
// would keep the id of a node that no longer exists.
TEST_F(HipsTreeTest, DeletingTheMoveGroup) {
    CHipsSettings s;
    InitRoots(s);
    AddApp(s.m_applicationRoot, 0x80000004u, "ZRAppRestrictedLow");
    CHipsApplication* move = AddApp(s.m_applicationRoot, 0x80000030u, "Moved");
    AddApp(*move, 0x40000001u, "one");
    AddApp(*move, 0x40000002u, "two");
    s.m_qwMoveAppGroupId = 0x80000030u;
    s.m_qwDefaultAppGroupId = 0x80000030u;
    AddRule(s.m_vecRules, 1, 0x40000001u, 1, 0);
    // The application of this rule isn't in the tree at all, yet its rule survives: rules go by
    // the ids that were deleted, not by whether their application exists.
    AddRule(s.m_vecRules, 2, 0x40000003u, 1, 0);
    AddRule(s.m_vecRules, 3, 0x40000002u, 1, 0);
    DeleteApplication(s, 0x80000030u);
    EXPECT_EQ(s.m_qwMoveAppGroupId, 0x80000004u);
    EXPECT_EQ(s.m_qwDefaultAppGroupId, 0x80000004u);
    EXPECT_EQ(FindNode(s.m_applicationRoot, std::uint64_t{0x80000030u}), nullptr);
    EXPECT_EQ(FindNode(s.m_applicationRoot, std::uint64_t{0x40000002u}), nullptr);
    ASSERT_EQ(s.m_vecRules.size(), 1u);
    EXPECT_EQ(s.m_vecRules[0].m_nID, 2u);
}

TEST_F(HipsTreeTest, DeletingAnApplicationTakesItsLinkedApplicationsAndProtectedResource) {
    CHipsSettings s;
    InitRoots(s);
    CHipsApplication* g = AddApp(s.m_applicationRoot, 0x80000006u);
    AddApp(*g, 0x40000001u, "C:\\app.exe");
    CHipsApplication* linker = AddApp(*g, 0x40000002u, "linker", 0x200000);
    // This must come before the next AddApp: a third child makes the group's vector grow and
    // leaves linker dangling.
    ASSERT_EQ(linker->m_vLinkedIds.push_back(0x40000001u), 0u);
    AddApp(*g, 0x40000003u, "other");
    CHipsResource* protectedRoot = AddRes(s.m_resourceRoot, 0x20000000u, "ZRProtected applications");
    GiveFile(*AddRes(*protectedRoot, 0x20000001u, "p1"), "C:\\other.exe");
    // The file path equals the name of the deleted application, which ties this resource to it; p1
    // has another path and must stay.
    GiveFile(*AddRes(*protectedRoot, 0x20000002u, "p2"), "C:\\app.exe");
    DeleteApplication(s, 0x40000001u);
    // The deletion took two of the three applications: the named one, and the linker that lists
    // its id.
    const CHipsApplication* group = FindNode(s.m_applicationRoot, std::uint64_t{0x80000006u});
    ASSERT_EQ(group->m_vChilds.size(), 1u);
    EXPECT_EQ(group->m_vChilds[0].m_nID, 0x40000003u);
    ASSERT_EQ(protectedRoot->m_vChilds.size(), 1u);
    EXPECT_EQ(protectedRoot->m_vChilds[0].m_nID, 0x20000001u);
}

// Special are the top-level group 0x80000040, the two nodes with negative ids, and the
// applications below those two; the group 0x80000005 and its direct application are not.
TEST_F(HipsTreeTest, SpecialApplicationNodes) {
    CHipsApplication root;
    root.m_nID = root.m_nParentID = 0x80000001u;
    CHipsApplication* product = AddApp(root, 0x80000005u);
    AddApp(*product, 0x40000001u);
    AddApp(root, 0x80000040u);
    CHipsApplication* special = AddApp(*product, 0xFFFFFFFF8000000Aull);
    AddApp(*special, 0x40000002u);
    CHipsApplication* specialB = AddApp(*product, 0xFFFFFFFF8000000Bull);
    AddApp(*specialB, 0x40000003u);
    // The third child made the product group's vector grow, which moved the node that 0x40000002
    // hangs from, and AddApp sets only the new child's pointer. The parents are set again before
    // the checks depend on them.
    SetParentPointers(root);
    EXPECT_FALSE(IsSpecialApplicationNode(root.m_vChilds[0]));
    EXPECT_FALSE(IsSpecialApplicationNode(root.m_vChilds[0].m_vChilds[0]));
    EXPECT_TRUE(IsSpecialApplicationNode(root.m_vChilds[1]));
    EXPECT_TRUE(IsSpecialApplicationNode(root.m_vChilds[0].m_vChilds[1]));
    // The id of this application is an ordinary one; only its parent makes it special.
    EXPECT_TRUE(IsSpecialApplicationNode(root.m_vChilds[0].m_vChilds[1].m_vChilds[0]));
    EXPECT_TRUE(IsSpecialApplicationNode(root.m_vChilds[0].m_vChilds[2].m_vChilds[0]));
}

TEST_F(HipsTreeTest, AddressResourcesOfTheUserAreRemoved) {
    CHipsResource ipRoot, serviceRoot;
    ipRoot.m_nID = 8;
    serviceRoot.m_nID = 7;
    AddRes(ipRoot, 0x40000001u);
    AddRes(ipRoot, 0x00000100u);
    AddRes(serviceRoot, 0x40000002u);
    // The id 0x100 lacks the 0x40000000 prefix, so the call leaves the node in place.
    RemoveAddressResource(0x00000100u, ipRoot, serviceRoot);
    EXPECT_EQ(ipRoot.m_vChilds.size(), 2u);
    // One call covers both lists: the caller need not know which root holds the id.
    RemoveAddressResource(0x40000002u, ipRoot, serviceRoot);
    EXPECT_EQ(serviceRoot.m_vChilds.size(), 0u);
    RemoveAddressResource(0x40000001u, ipRoot, serviceRoot);
    ASSERT_EQ(ipRoot.m_vChilds.size(), 1u);
    EXPECT_EQ(ipRoot.m_vChilds[0].m_nID, 0x100u);
}

// Appending with a kept id, many times to one parent: every node in place with its fields, and
// the children of siblings that moved with the parent's grown vector point at their new place.
TEST_F(HipsTreeTest, AppendingWithTheNextIdKeepsEveryParentPointer) {
    CHipsSettings s;
    InitRoots(s);
    // The reference stays valid through the loop because the root gets no further children; only
    // the vector below this node grows.
    CHipsResource& parent = *AddRes(s.m_resourceRoot, 5004, "excludes");
    AddRes(parent, 0x40000001u, "first");
    AddRes(parent.m_vChilds[0], 0x40000002u, "below first");
    for (std::uint32_t i = 0; i < 40; ++i) {
        CHipsResource* node = AppendResourceWithNextId(s, parent, 0x20, u"<exclusion>", 0x40000010u + i);
        ASSERT_NE(node, nullptr) << i;
        // The returned pointer must be the slot in the vector as it is after any growth, not one
        // from before the move.
        ASSERT_EQ(node, &parent.m_vChilds[parent.m_vChilds.size() - 1]) << i;
        EXPECT_EQ(node->m_nID, 0x40000010u + i);
        EXPECT_EQ(node->m_nParentID, 5004u);
        EXPECT_EQ(node->m_nFlags, 0x20u);
        EXPECT_EQ(node->m_pParent, &parent);
        EXPECT_EQ(Text(node->m_strName), "<exclusion>");
        EXPECT_FALSE(node->m_data);
        // Fresh children below, so that the next growth moves nodes that have children.
        if (i % 10 == 0) AddRes(*node, 0x40001000u + i);
    }
    // The first child plus the 40 appended ones; the deeper nodes aren't counted here.
    ASSERT_EQ(parent.m_vChilds.size(), 41u);
    for (const CHipsResource& child : parent.m_vChilds) {
        EXPECT_EQ(child.m_pParent, &parent);
        for (const CHipsResource& grandchild : child.m_vChilds) EXPECT_EQ(grandchild.m_pParent, &child);
    }
    EXPECT_EQ(FindNode(s.m_resourceRoot, 0x40000002u)->m_pParent, &parent.m_vChilds[0]);

    // A name that a product string cannot hold whole is refused, and the parent is as it was.
    const std::u16string withZero(u"a\0b", 3);
    // The string was built with an explicit length of 3, so the zero in its middle is part of it.
    // The exception must come with nothing left attached, hence the unchanged size and the failed
    // lookup.
    EXPECT_ANY_THROW(AppendResourceWithNextId(s, parent, 0x20, withZero, 0x40000100u));
    EXPECT_EQ(parent.m_vChilds.size(), 41u);
    EXPECT_EQ(FindNode(s.m_resourceRoot, 0x40000100u), nullptr);
    EXPECT_TRUE(IsParentPtrValid(s.m_resourceRoot));
}

TEST_F(HipsTreeTest, CountNodesBelowCountsEveryLevel) {
    CHipsResource root;
    // The node itself isn't counted, so a tree of just a root gives 0.
    EXPECT_EQ(CountNodesBelow(root), 0u);
    CHipsResource* a = AddRes(root, 2);
    EXPECT_EQ(CountNodesBelow(root), 1u);
    AddRes(*AddRes(*a, 3), 4);
    AddRes(root, 5);
    AddRes(root, 6);
    // root: 2 (3 (4)), 5, 6 -- iterated, the same count.
    std::size_t walked = 0;
    TreeIterator<CHipsResource> it(root);
    while (it.Next()) ++walked;
    EXPECT_EQ(CountNodesBelow(root), 5u);
    EXPECT_EQ(walked, 5u);
    // Node 2 is reached through the vector because adding 6 made the root's children move, which
    // left a stale. Below it are 3 and 4.
    EXPECT_EQ(CountNodesBelow(root.m_vChilds[0]), 2u);
}

TEST_F(HipsTreeTest, SortChildrenById) {
    CHipsResource sorted;
    // Each node gets a child with ten times its id, which shows after sorting whether the branches
    // moved along with their nodes.
    for (std::uint32_t id : {5u, 2u, 9u, 1u}) AddRes(*AddRes(sorted, id), id * 10);
    SortChildrenById(sorted);
    std::vector<std::uint32_t> ids;
    for (const CHipsResource& c : sorted.m_vChilds) ids.push_back(c.m_nID);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 5, 9}));
    EXPECT_EQ(sorted.m_vChilds[0].m_vChilds[0].m_nID, 10u);
    // Sorting moves nodes between slots, so the pointers of their children must be brought up to
    // date as well.
    EXPECT_TRUE(IsParentPtrValid(sorted));
}

}  // namespace
}  // namespace hips_test
