// The repair pass of the HIPS settings record, step by step, on consistent and inconsistent
// records.
#include "converters/hips/hips_consistency.h"

#include <vector>

#include "converters/hips/hips_tree.h"
#include "hips_test_fixture.h"
#include "zul/exceptions.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility::hips;

// Runs MakeConsistent over a small settings record and checks what it removes, renumbers or
// resets. Build fills a record that needs no repair; the table test spoils a new record in one way
// per case, runs the pass, and looks at the trees and rule lists through FindNode and RuleIds. The
// return value is part of the contract: true when the pass changed something, false when the
// record was already consistent. The last test covers a pass that stops halfway with an exception.
class HipsConsistencyTest : public HipsTest {
protected:
    // A consistent record: groups 6 and 7 with an application, files and an exclusion root.
    void Build(CHipsSettings& s) {
        InitRoots(s);
        // The child goes under g6 before the next sibling enters the root, so the pointer is used
        // before that child vector grows again. The pointers files and ex are handled in the same
        // order.
        CHipsApplication* g6 = AddApp(s.m_applicationRoot, 0x80000006u, "ZRAppRestrictedLow");
        AddApp(*g6, 0x40000001u, "app");
        AddApp(s.m_applicationRoot, 0x80000007u, "ZRAppUntrusted");
        CHipsResource* files = AddRes(s.m_resourceRoot, 2, "files", 0x420);
        GiveFile(*AddRes(*files, 0x40000010u, "f"), "C:\\f");
        CHipsResource* ex = AddRes(s.m_resourceRoot, 5004, "excludes");
        GiveFile(*AddRes(*ex, 0x40000020u, "e1"), "C:\\x");
        // Node 8 has neither data nor children and still stays, whereas node 3 in the table below
        // is dropped in the same state.
        AddRes(s.m_resourceRoot, 8, "ZRIPRanges");
        AddRes(s.m_resourceRoot, 9, "kept", 0x420);
        s.m_qwMoveAppGroupId = 0x80000006u;
        AddRule(s.m_vecRules, 1, 0x40000001u, 0x40000010u, 0x8883);
        // Rule 2 names application 0 and resource 2, so it outlives the removal of application
        // 0x40000001 and shows that unrelated rules stay.
        AddRule(s.m_vecRules, 2, 0, 2, 0x8880);
    }
    static std::vector<std::uint32_t> Ids(CHipsResource& root) {
        std::vector<std::uint32_t> ids;
        TreeIterator<CHipsResource> it(root);
        while (const CHipsResource* n = it.Next()) ids.push_back(n->m_nID);
        return ids;
    }
    static std::vector<std::uint32_t> RuleIds(const cVector<CHipsRuleItem>& rules) {
        std::vector<std::uint32_t> ids;
        for (const CHipsRuleItem& r : rules) ids.push_back(r.m_nID);
        return ids;
    }
};

TEST_F(HipsConsistencyTest, ConsistentRecordIsLeftAlone) {
    CHipsSettings s;
    Build(s);
    const std::vector<std::uint32_t> before = Ids(s.m_resourceRoot);
    EXPECT_FALSE(MakeConsistent(s));
    EXPECT_EQ(Ids(s.m_resourceRoot), before);
    EXPECT_EQ(s.m_vecRules.size(), 2u);
    EXPECT_EQ(s.m_qwMoveAppGroupId, 0x80000006u);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(HipsConsistencyTest, InconsistentRecords) {
    struct Case {
        const char* what;
        // Plain function pointers suffice because the lambdas capture nothing. A failing ASSERT
        // inside check leaves just that lambda, so the loop still reaches the second
        // MakeConsistent call.
        void (*spoil)(CHipsSettings&);
        void (*check)(CHipsSettings&);
    };
    const Case cases[] = {
        {"two exclusions of one path: the first stays",
         [](CHipsSettings& s) {
             // Build already holds e1 on C:\x. The node e2 repeats that path and goes, e3 has its
             // own path and stays, which leaves 0x40000020 and 0x40000022 in this order.
             GiveFile(*AddRes(*FindNode(s.m_resourceRoot, 5004u), 0x40000021u, "e2"), "C:\\x");
             GiveFile(*AddRes(*FindNode(s.m_resourceRoot, 5004u), 0x40000022u, "e3"), "C:\\y");
         },
         [](CHipsSettings& s) {
             const CHipsResource* ex = FindNode(s.m_resourceRoot, 5004u);
             ASSERT_EQ(ex->m_vChilds.size(), 2u);
             EXPECT_EQ(ex->m_vChilds[0].m_nID, 0x40000020u);
             EXPECT_EQ(ex->m_vChilds[1].m_nID, 0x40000022u);
         }},
        {"a misplaced application is deleted with its rules",
         [](CHipsSettings& s) { FindNode(s.m_applicationRoot, std::uint64_t{0x40000001u})->m_nParentID = 0x80000007u; },
         [](CHipsSettings& s) {
             // The node sits under group 0x80000006 while its parent id says 0x80000007. That
             // mismatch costs the node and rule 1, which names it.
             EXPECT_EQ(FindNode(s.m_applicationRoot, std::uint64_t{0x40000001u}), nullptr);
             EXPECT_EQ(RuleIds(s.m_vecRules), (std::vector<std::uint32_t>{2}));
         }},
        {"a duplicated application id removes every node of it",
         [](CHipsSettings& s) {
             AddApp(*FindNode(s.m_applicationRoot, std::uint64_t{0x80000007u}), 0x40000001u, "again");
         },
         [](CHipsSettings& s) { EXPECT_EQ(FindNode(s.m_applicationRoot, std::uint64_t{0x40000001u}), nullptr); }},
        {"an empty leaf resource goes, a branch stays",
         [](CHipsSettings& s) {
             AddRes(*FindNode(s.m_resourceRoot, 2u), 0x40000030u, "empty");
             AddRes(s.m_resourceRoot, 3, "registry");
         },
         [](CHipsSettings& s) {
             // Nodes 0x40000030 and 3 have neither data nor children. Node 2 still holds f and is
             // therefore no leaf.
             EXPECT_EQ(FindNode(s.m_resourceRoot, 0x40000030u), nullptr);
             EXPECT_EQ(FindNode(s.m_resourceRoot, 3u), nullptr);
             EXPECT_NE(FindNode(s.m_resourceRoot, 2u), nullptr);
         }},
        {"the protected-applications name belongs to 0x20000000 only",
         [](CHipsSettings& s) {
             // Both nodes get a path, so the removal of empty leaves cannot be what deletes them.
             // One has the name with a foreign id, the other the id with a foreign name.
             GiveFile(*AddRes(s.m_resourceRoot, 0x40000040u, "ZRProtected applications"), "C:\\p");
             GiveFile(*AddRes(s.m_resourceRoot, 0x20000000u, "other name"), "C:\\q");
         },
         [](CHipsSettings& s) {
             EXPECT_EQ(FindNode(s.m_resourceRoot, 0x40000040u), nullptr);
             EXPECT_EQ(FindNode(s.m_resourceRoot, 0x20000000u), nullptr);
         }},
        {"a duplicated resource that a valid rule uses goes with the rule",
         [](CHipsSettings& s) { GiveFile(*AddRes(s.m_resourceRoot, 0x40000010u, "dup"), "C:\\dup"); },
         [](CHipsSettings& s) {
             EXPECT_EQ(FindNode(s.m_resourceRoot, 0x40000010u), nullptr);
             EXPECT_EQ(RuleIds(s.m_vecRules), (std::vector<std::uint32_t>{2}));
         }},
        {"a duplicated resource without a valid rule is renumbered, its children follow",
         [](CHipsSettings& s) {
             CHipsResource* dup = AddRes(s.m_resourceRoot, 0x40000050u, "d1");
             GiveFile(*dup, "C:\\d1");
             CHipsResource* again = AddRes(s.m_resourceRoot, 0x40000050u, "d2");
             GiveFile(*AddRes(*again, 0x40000051u, "child"), "C:\\c");
             // A rule on the id whose application does not exist is not valid.
             AddRule(s.m_vecRules, 3, 0x40000099u, 0x40000050u, 0x8883);
         },
         [](CHipsSettings& s) {
             const CHipsResource* first = FindNode(s.m_resourceRoot, 0x40000050u);
             ASSERT_NE(first, nullptr);
             EXPECT_EQ(Text(first->m_strName), "d1");
             // The highest id in the resource tree is 0x40000051, the child added above, so the
             // second node gets 0x40000052. The first node in tree order keeps 0x40000050.
             const CHipsResource* renumbered = FindNode(s.m_resourceRoot, 0x40000052u);
             ASSERT_NE(renumbered, nullptr);
             EXPECT_EQ(Text(renumbered->m_strName), "d2");
             EXPECT_EQ(renumbered->m_vChilds[0].m_nParentID, 0x40000052u);
             EXPECT_EQ(RuleIds(s.m_vecRules), (std::vector<std::uint32_t>{1, 2})) << "the invalid rule goes in the end";
         }},
        {"a move group that is no group becomes 1", [](CHipsSettings& s) { s.m_qwMoveAppGroupId = 0x80000055u; },
         [](CHipsSettings& s) { EXPECT_EQ(s.m_qwMoveAppGroupId, 1u); }},
        {"rules naming missing nodes are removed, from both lists",
         [](CHipsSettings& s) {
             // Rule 4 fails through its extra resource 0x77, rule 5 through resource 0, which is
             // not accepted the way application 0 is, and rule 6 through resource 0x99. Rule 7
             // also has an extra resource, but node 8 exists.
             AddRule(s.m_vecRules, 4, 0x40000001u, 2, 0x8883, 1, 0, 0x77);
             AddRule(s.m_vecRules, 5, 0x40000001u, 0, 0x8883);
             AddRule(s.m_vecRules2, 6, 0x40000001u, 0x99, 0x8883);
             AddRule(s.m_vecRules2, 7, 0x40000001u, 2, 0x8883, 1, 0, 8);
         },
         [](CHipsSettings& s) {
             EXPECT_EQ(RuleIds(s.m_vecRules), (std::vector<std::uint32_t>{1, 2}));
             EXPECT_EQ(RuleIds(s.m_vecRules2), (std::vector<std::uint32_t>{7}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHipsSettings s;
        Build(s);
        c.spoil(s);
        EXPECT_TRUE(MakeConsistent(s));
        c.check(s);
        EXPECT_FALSE(MakeConsistent(s)) << "a second pass finds nothing";
    }
}

TEST_F(HipsConsistencyTest, ExclusionWithoutDataEndsThePass) {
    CHipsSettings s;
    Build(s);
    // With flags 0x420 the empty node outlasts the removal of empty leaves and reaches the
    // exclusion step, where its missing data raises the exception.
    AddRes(*FindNode(s.m_resourceRoot, 5004u), 0x40000029u, "no data", 0x420);  // kept by the clean-up
    s.m_qwMoveAppGroupId = 0x80000055u;
    EXPECT_THROW(MakeConsistent(s), zul::CheckFailedException);
    // The move group is repaired after the exclusions, so the bad value is still there. After an
    // exception the record may be repaired in part and must not be taken as consistent.
    EXPECT_EQ(s.m_qwMoveAppGroupId, 0x80000055u) << "later steps did not run";
    EXPECT_EQ(reports.Count(), 1u);
}

}  // namespace
}  // namespace hips_test
