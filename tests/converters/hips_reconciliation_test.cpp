// Applying compatible HIPS rows to a record: which rows stand for which nodes, what is appended,
// moved, renumbered, disabled or removed, and the exclusions reconciled by their content.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../support/hips_sample_record.h"
#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_interface.h"
#include "converters/hips/hips_match_appliers.h"
#include "hips_test_fixture.h"
#include "host/counting_allocator.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;
namespace sample = hips_sample;
namespace ph = product::hips;

// Fixture for applying compatible rows to the record s. A typical test reads s into rows with
// Read(), edits the rows, hands them to Reconcile() and then looks at s and at the traced lines.
// Rows name their parent by row index while nodes have ids, and a trace line such as "[4] =>
// (0x40000010)" joins the two: row 4 stands for node 0x40000010.
class HipsReconciliationTest : public HipsTest {
protected:
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    CHipsSettings s;

    // The services are registered before any test body runs, because reading and reconciling both
    // take them from the locator. Level 700 is accepted here since Lines() reads back the texts of
    // that level.
    HipsReconciliationTest() {
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
        tracer->AcceptLevels({700});
        sample::FillRecord(s);
    }

    // The rows are built from s as it stands at the moment of the call, so a test that adds nodes
    // or assigns a fresh record must do that first. The four trees are moved out of the local
    // holder, and whatever else the settings hold stays value-initialised.
    Hips::HipsSettings Read() {
        HipsCompatibleTrees trees;
        BuildCompatibleHipsTrees(trees, locator.get(), s);
        Hips::HipsSettings out{};
        out.resources.value = std::move(trees.resources);
        out.privileges.value = std::move(trees.privileges);
        out.appGroups.value = std::move(trees.appGroups);
        out.exclusions.value = std::move(trees.exclusions);
        return out;
    }
    // Changes s in place. When a check fails halfway, s keeps what was applied until then, so a
    // test that goes on after a failure which comes late assigns a fresh sample record first.
    HipsCompatibleTrees Reconcile(const Hips::HipsSettings& settings) {
        return ReconcileHipsSettings(locator.get(), s, settings);
    }
    // Keeps the lines that begin with "hips_cnv" and a tab and cuts off those nine characters, so
    // "hips_cnv\tDelete (0x40000010)" is given as "Delete (0x40000010)". Lines with another start
    // are left out.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const std::string& line : tracer->Texts(700)) {
            if (line.rfind("hips_cnv\t", 0) == 0) out.push_back(line.substr(9));
        }
        return out;
    }
    // Compares whole lines, not parts of them. The tracer is not emptied between applies, so the
    // answer covers everything traced since the test began, including what earlier Reconcile()
    // calls wrote.
    bool Traced(const std::string& text) const {
        for (const std::string& line : Lines()) {
            if (line == text) return true;
        }
        return false;
    }
    // Nodes lie by value in their parent's m_vChilds, so a pointer obtained before an apply may
    // dangle once children are added, moved or removed. That is why the tests look a node up again
    // after Reconcile() instead of holding on to it.
    CHipsResource* Res(std::uint32_t id) { return FindNode(s.m_resourceRoot, id); }
    // Here parent is an index into the resource rows, not a node id, and a row that gives its own
    // index is a root. A root must pass createdByUser as false, since a root created by the user
    // is refused.
    zul::anydescrptr_t FileRow(std::uint32_t parent, const char16_t* name, const char16_t* path,
                               bool createdByUser = true) {
        zul::anydescrptr_t any(&SchemaTraits<Hips::File>::descriptor, allocator.get());
        Hips::File& row = any.as<Hips::File>();
        row.parent = parent;
        row.name = name;
        row.enabled = true;
        row.createdByUser = createdByUser;
        row.path = path;
        return any;
    }
    // The rows without the one at index; the later rows move down by one.
    static void EraseRow(zul::types::vector_t<zul::anydescrptr_t>& rows, std::size_t index) {
        // Parent indexes are not adjusted, so the result is only sound if no remaining row has a
        // parent at or after the removed one. Taking out row 3 of five, for instance, moves the
        // last row from 4 to 3, and its parent 1 still means the registry root.
        zul::types::vector_t<zul::anydescrptr_t> kept;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i != index) kept.push_back(std::move(rows[i]));
        }
        rows = std::move(kept);
    }
    // Gives write access to the fields shared by the resource row types, whichever of them the row
    // holds. The cast hands out a const pointer; removing the const is allowed because the row
    // itself comes in as non-const.
    static Hips::ResourceBase& Base(zul::anydescrptr_t& row) {
        return *const_cast<Hips::ResourceBase*>(AnyBaseCast<Hips::ResourceBase>(row));
    }
    // Gives the number the exception carries for the failed check, so a test can tell which check
    // refused the input and not merely that one did. Without an exception the answer is -1, and an
    // exception of another type passes through and fails the test.
    template <class F>
    static std::int32_t FailedLine(F call) {
        try {
            call();
        } catch (const zul::CheckFailedException& e) {
            return e.GetLine();
        }
        return -1;
    }
    // The ids of the resource tree in pre-order.
    std::vector<std::uint32_t> ResourceIds() {
        std::vector<std::uint32_t> ids;
        TreeIterator<CHipsResource> it(s.m_resourceRoot);
        while (const CHipsResource* node = it.Next()) ids.push_back(node->m_nID);
        return ids;
    }
};

// Rows: 0 Files, 1 Registry, 2 Documents (file, parent 0), 3 Run keys (parent 1).
TEST_F(HipsReconciliationTest, AThirdResourceRootAndItsRowsAreIgnored) {
    Hips::HipsSettings settings = Read();
    const std::vector<std::uint32_t> before = ResourceIds();
    auto& rows = settings.resources.value;
    // This row gets index 4 and names 4 as its parent, which makes it a third root; the next one,
    // index 5, hangs below it. It is marked as not created by the user, because otherwise the root
    // check would refuse the rows instead of ignoring them.
    rows.push_back(FileRow(4, u"third", u"C:\\third", false));
    rows.push_back(FileRow(4, u"below", u"C:\\third\\below"));
    Reconcile(settings);
    EXPECT_EQ(ResourceIds(), before);
}

TEST_F(HipsReconciliationTest, TheRootNamedLikeTheRegistryResourcesIsPairedWithThemWhateverItsPlace) {
    Hips::HipsSettings settings = Read();
    auto& rows = settings.resources.value;
    // Only the names change places. Rows 2 and 3 still point to parents 0 and 1, so each follows
    // its root to the other node: the file row ends up below node 3 and the registry row below
    // node 2.
    std::swap(Base(rows[0]).name, Base(rows[1]).name);
    Reconcile(settings);
    EXPECT_TRUE(Traced("[0] => (0x3)"));
    EXPECT_TRUE(Traced("[1] => (0x2)"));
    // Below each root the one row pairs with the one node, which takes the row.
    EXPECT_EQ(Text(Res(sample::kKey)->m_strName), "Documents");
    EXPECT_EQ(Res(sample::kKey)->m_nParentID, 3u);
}

TEST_F(HipsReconciliationTest, MalformedRowsFailBeforeAnythingIsMatched) {
    struct Case {
        const char* what;
        std::function<void(Hips::HipsSettings&)> change;
        std::int32_t line;
    };
    // The second case lets row 2 point to row 3: a parent may not come after its child, which lets
    // the rows be handled in one forward pass. The third hangs root 1 below row 0, so a single
    // root is left where at least two are needed.
    const std::vector<Case> cases{
        {"a root created by the user", [](Hips::HipsSettings& h) { Base(h.resources.value[1]).createdByUser = true; },
         1890},
        {"a row naming a later parent", [](Hips::HipsSettings& h) { Base(h.resources.value[2]).parent = 3; }, 1887},
        {"one root", [](Hips::HipsSettings& h) { Base(h.resources.value[1]).parent = 0; }, 1896},
    };
    for (const Case& c : cases) {
        Hips::HipsSettings settings = Read();
        c.change(settings);
        EXPECT_EQ(FailedLine([&] { Reconcile(settings); }), c.line) << c.what;
    }
    // Asked once after the loop, which covers the three cases together, since traced lines pile up
    // over the whole test.
    EXPECT_FALSE(Traced("Dumping match results..."));
}

TEST_F(HipsReconciliationTest, GroupRowsWithoutExactlyFourRootsFailAfterTheResourcesWereApplied) {
    for (const std::uint32_t roots : {3u, 5u}) {
        CHipsSettings fresh;
        sample::FillRecord(fresh);
        // The failure comes after the resources have been written, so the first round leaves s
        // with the renamed node. Without the fresh copy the second round would find "Renamed"
        // already there and prove nothing.
        ASSERT_EQ(s.Assign(fresh), 0u);
        Hips::HipsSettings settings = Read();
        Base(settings.resources.value[2]).name = u"Renamed";
        auto& groups = settings.appGroups.value;
        // Groups 0 to 3 are the roots of the sample. Hanging group 3 below group 2 leaves three of
        // them, while making group 4 its own parent gives a fifth.
        if (roots == 3) groups[3].parent = 2;
        if (roots == 5) groups[4].parent = 4;
        EXPECT_EQ(FailedLine([&] { Reconcile(settings); }), 2021) << roots;
        EXPECT_EQ(Text(Res(sample::kFile)->m_strName), "Renamed") << roots;
    }
}

// The sample record with one more file resource below the files root, created by the user, and a
// rule of the sample application on it. It serves the tests where a node can really be deleted or
// where its rules must follow it.
class HipsReconciliationWithOwnResource : public HipsReconciliationTest {
protected:
    // The top four bits of an id tell the origin: 0x4 stands for nodes created by the user, which
    // are deleted when their row is gone, whereas product nodes such as 0x30000001 are only
    // disabled. New nodes are numbered above the highest such id, so the next one after this is
    // 0x40000011.
    static constexpr std::uint32_t kMine = 0x40000010;
    // Rows after this: 0 Files, 1 Registry, 2 Documents, 3 Mine, 4 Run keys.
    HipsReconciliationWithOwnResource() {
        CHipsResource* created = AddRes(*Res(2), kMine, "Mine");
        GiveFile(*created, "C:\\Mine");
        AddRule(s.m_vecRules, 0x40000100, sample::kApplication, kMine, 0x8883);
    }
    // Takes the resource rows out of the applications as well, so that no application still names
    // a resource whose row the test removes.
    Hips::HipsSettings ReadWithoutResourceRules() {
        Hips::HipsSettings settings = Read();
        for (auto& group : settings.appGroups.value) {
            for (auto& application : group.applications) application.resources = {};
        }
        return settings;
    }
    bool RuleOn(std::uint32_t id) const {
        for (const CHipsRuleItem& rule : s.m_vecRules) {
            if (rule.m_nResID == id) return true;
        }
        return false;
    }
};

TEST_F(HipsReconciliationWithOwnResource, NewRowsAreAppendedParentsFirst) {
    Hips::HipsSettings settings = Read();
    ASSERT_EQ(settings.resources.value.size(), 5u);
    // The new directory becomes row 5 and the next row names 5 as its parent. The parent has to be
    // appended first, because the child needs the id it receives: row 5 takes 0x40000011, and row
    // 6 is then placed below that id as 0x40000012. BRANCH and LEAF tell whether further rows hang
    // below the row.
    settings.resources.value.push_back(FileRow(0, u"Dir", u"C:\\Dir"));
    settings.resources.value.push_back(FileRow(5, u"Sub", u"C:\\Dir\\Sub"));
    Reconcile(settings);
    std::vector<std::string> appends;
    for (const std::string& line : Lines()) {
        if (line.find(", parent = (0x") != std::string::npos) appends.push_back(line);
    }
    EXPECT_EQ(appends, (std::vector<std::string>{"(0x40000011) <= [5], parent = (0x2) BRANCH",
                                                 "(0x40000012) <= [6], parent = (0x40000011) LEAF"}));
    EXPECT_EQ(Text(Res(0x40000011)->m_strName), "Dir");
    EXPECT_EQ(Text(Res(0x40000012)->m_strName), "Sub");
    EXPECT_EQ(Res(0x40000012)->m_nParentID, 0x40000011u);
    EXPECT_NE(Res(kMine), nullptr);
}

TEST_F(HipsReconciliationWithOwnResource, ARenamedBranchAndAMovedLeafKeepTheirIds) {
    Hips::HipsSettings settings = Read();
    Base(settings.resources.value[2]).name = u"Papers";
    // Moves "Mine" from the files root below the documents row, whose name changes in the same
    // apply. The renamed row must still find its old node, otherwise the move would have no target
    // with a known id.
    Base(settings.resources.value[3]).parent = 2;
    Reconcile(settings);
    EXPECT_EQ(Text(Res(sample::kFile)->m_strName), "Papers");
    ASSERT_NE(Res(kMine), nullptr);
    EXPECT_EQ(Res(kMine)->m_nParentID, sample::kFile);
    EXPECT_TRUE(Traced("Reparent (0x40000010) -> (0x30000001)"));
    // Rules refer to a resource by its id. As the move keeps the id, the rule needs no change and
    // must still be there.
    EXPECT_TRUE(RuleOn(kMine));
}

TEST_F(HipsReconciliationWithOwnResource, ARemovedOwnResourceIsDeletedWithItsRules) {
    Hips::HipsSettings settings = ReadWithoutResourceRules();
    EraseRow(settings.resources.value, 3);
    Reconcile(settings);
    EXPECT_EQ(Res(kMine), nullptr);
    // The rule goes together with the node. Emptying the application's rows does not remove it by
    // itself, because these applies do not run the application's own rule writer.
    EXPECT_FALSE(RuleOn(kMine));
    EXPECT_TRUE(Traced("Delete (0x40000010)"));
}

// A row removed while another is added: the node of the removed row is reused by the new one
// (the remaining rows and nodes pair in key order), with what hangs on it.
TEST_F(HipsReconciliationWithOwnResource, ANodeLeftOverIsReusedByANewRow) {
    Hips::HipsSettings settings = ReadWithoutResourceRules();
    auto& rows = settings.resources.value;
    EraseRow(rows, 3);
    // With "Mine" taken out four rows remain, so the new one gets index 4. Node 0x40000010 has
    // lost its row and this row has no node, so the two are paired instead of one being deleted
    // and another appended.
    rows.push_back(FileRow(0, u"Dir", u"C:\\Dir"));
    Reconcile(settings);
    ASSERT_NE(Res(kMine), nullptr);
    EXPECT_EQ(Text(Res(kMine)->m_strName), "Dir");
    EXPECT_TRUE(Traced("[4] => (0x40000010)"));
}

TEST_F(HipsReconciliationTest, AVanishedProductResourceIsDisabledAndKept) {
    Hips::HipsSettings settings = Read();
    // The documents node has an id outside the user range, so losing its row clears its enabled
    // bit 0x20 and keeps the node. The registry row moves down to index 2, and its parent 1 stays
    // right.
    EraseRow(settings.resources.value, 2);
    for (auto& group : settings.appGroups.value) {
        for (auto& application : group.applications) application.resources = {};
    }
    Reconcile(settings);
    ASSERT_NE(Res(sample::kFile), nullptr);
    EXPECT_EQ(Res(sample::kFile)->m_nFlags & 0x20u, 0u);
}

TEST_F(HipsReconciliationTest, SwitchingTheOriginRenumbersTheNodeAndItsReferences) {
    Hips::HipsSettings settings = Read();
    // The origin is part of the id, so marking the product row as the user's moves its node from
    // the 0x3 range to the 0x4 range.
    Base(settings.resources.value[2]).createdByUser = true;
    for (auto& group : settings.appGroups.value) {
        for (auto& application : group.applications) application.resources = {};
    }
    // The rule on the documents is kept while the rows are applied: only the application's own
    // rule writer would drop it, and its rows no longer name the resource.
    Reconcile(settings);
    EXPECT_EQ(Res(sample::kFile), nullptr);
    // The new id is not known beforehand, so the node is found by its place as the first child of
    // the files root, and the expected trace line is built from the id it turns out to have.
    const CHipsResource& renumbered = Res(2)->m_vChilds[0];
    EXPECT_EQ(renumbered.m_nID & 0xF0000000u, 0x40000000u);
    EXPECT_TRUE(Traced("Index changed (0x30000001) -> " + MatchTracer::Id(renumbered.m_nID)));
}

TEST_F(HipsReconciliationTest, HiddenRegistryResourcesAreLeftAlone) {
    AddRes(*Res(3), 0x40000020, "Hidden", 0x60);
    Hips::HipsSettings settings = Read();
    // Still four rows: the hidden node is not given as a row. The apply therefore must not take
    // the missing row for a removal, although an id in the 0x4 range would otherwise mean
    // deletion.
    ASSERT_EQ(settings.resources.value.size(), 4u);
    Reconcile(settings);
    ASSERT_NE(Res(0x40000020), nullptr);
    EXPECT_EQ(Res(0x40000020)->m_nFlags, 0x60u);
}

TEST_F(HipsReconciliationTest, ARemovedApplicationIsDeletedWithItsRules) {
    Hips::HipsSettings settings = Read();
    // Group 1 holds the sample application, 0x40000001. Its id lies in the user range, so the node
    // is deleted and not just disabled.
    settings.appGroups.value[1].applications = {};
    Reconcile(settings);
    EXPECT_EQ(FindNode(s.m_applicationRoot, sample::kApplication), nullptr);
    EXPECT_TRUE(Traced("Delete (0x40000001)"));
    for (const CHipsRuleItem& rule : s.m_vecRules) EXPECT_NE(rule.m_nAppID, sample::kApplication);
}

// Appended groups and applications take the numbers above the tree's highest, one after the
// other, the groups with their flag bit.
TEST_F(HipsReconciliationTest, AppendedGroupsAndApplicationsAreNumberedInTurn) {
    Hips::HipsSettings settings = Read();
    Hips::ApplicationGroup group;
    group.name = u"New group";
    // Hangs the new group below group row 0, which stands for the trusted group. With its two
    // applications and the extra one below, four nodes are appended, and above the highest number
    // 0x40000001 they take 0x40000002 to 0x40000005.
    group.parent = 0;
    for (const char16_t* name : {u"first.exe", u"second.exe"}) {
        Hips::Application application;
        application.name = name;
        group.applications.push_back(application);
    }
    settings.appGroups.value.push_back(group);
    Hips::Application extra;
    extra.name = u"third.exe";
    settings.appGroups.value[0].applications.push_back(extra);
    Reconcile(settings);

    std::vector<std::uint64_t> numbers;
    std::size_t groups = 0;
    TreeIterator<CHipsApplication> it(s.m_applicationRoot);
    while (const CHipsApplication* node = it.Next()) {
        // Picks out the nodes this apply added; those of the sample record lack the flag and are
        // passed over.
        if ((node->m_qwFlags & ph::kApplicationAppended) == 0) continue;
        // The flag bits are masked off so that the number of the group compares with those of the
        // applications: both kinds draw from one sequence. The numbers are sorted afterwards
        // because the walk meets the nodes in tree order, which need not be the order of
        // numbering.
        numbers.push_back(node->m_nID & ~ph::ApplicationIdFlagsMask);
        if ((node->m_nID & ph::ApplicationIdFlagsMask) != 0) ++groups;
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{0x40000002, 0x40000003, 0x40000004, 0x40000005}));
    EXPECT_EQ(groups, 1u);
}

// An application moved to another group keeps its node, id and rules; the groups after it are
// still found once the move changed the tree.
TEST_F(HipsReconciliationTest, AnApplicationMovedToAnotherGroupKeepsItsNodeAndRules) {
    Hips::HipsSettings settings = Read();
    ASSERT_EQ(settings.appGroups.value[1].applications.size(), 1u);
    settings.appGroups.value[0].applications = std::move(settings.appGroups.value[1].applications);
    // A moved-from container may hold anything valid, so the source list is emptied explicitly.
    // Otherwise the application could stand in two groups at once.
    settings.appGroups.value[1].applications = {};
    settings.appGroups.value[1].name = u"ZRAppRestrictedLow";
    const std::size_t rules = s.m_vecRules.size();
    Reconcile(settings);
    const CHipsApplication* moved = FindNode(s.m_applicationRoot, sample::kApplication);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->m_nParentID, sample::kTrustedGroup);
    EXPECT_TRUE(Traced("Reparent (0x40000001) -> (0x80000003)"));
    EXPECT_FALSE(Traced("Delete (0x40000001)"));
    // An equal count together with the kept node id shows that the rules were neither dropped with
    // the old place nor written a second time.
    EXPECT_EQ(s.m_vecRules.size(), rules);
    EXPECT_NE(FindNode(s.m_applicationRoot, sample::kRestrictedLowGroup), nullptr);
    const Hips::HipsSettings back = Read();
    ASSERT_EQ(back.appGroups.value[0].applications.size(), 1u);
    EXPECT_TRUE(back.appGroups.value[1].applications.empty());
}

TEST_F(HipsReconciliationTest, ExclusionsAreReconciledByTheirContent) {
    {
        Hips::HipsSettings settings = Read();
        // An empty list removes nothing: the sample exclusion is still found afterwards. The cases
        // further down differ, because there the list holds a row and the node that no longer fits
        // it is removed.
        settings.exclusions.value = {};
        Reconcile(settings);
        ASSERT_NE(Res(sample::kExclusion), nullptr);
    }
    {
        // Unchanged: the node stays as it is.
        Reconcile(Read());
        ASSERT_NE(Res(sample::kExclusion), nullptr);
    }
    struct Case {
        const char* what;
        std::function<void(Hips::FileExclusion&)> change;
    };
    const std::vector<Case> cases{
        {"path", [](Hips::FileExclusion& e) { e.path = u"D:\\Other\\*"; }},
        {"recursion", [](Hips::FileExclusion& e) { e.recursive = !e.recursive; }},
        {"name", [](Hips::FileExclusion& e) { e.name = u"Renamed"; }},
    };
    for (const Case& c : cases) {
        CHipsSettings fresh;
        sample::FillRecord(fresh);
        ASSERT_EQ(s.Assign(fresh), 0u);
        Hips::HipsSettings settings = Read();
        ASSERT_EQ(settings.exclusions.value.size(), 1u);
        Hips::FileExclusion expected = settings.exclusions.value[0].as<Hips::FileExclusion>();
        c.change(settings.exclusions.value[0].as<Hips::FileExclusion>());
        // The same change goes to a separate copy, since flipping the recursion depends on the
        // value the row had before.
        c.change(expected);
        Reconcile(settings);
        // A changed row is not written into the old node. That node is removed and another is
        // appended under a new id, even if only the name differs, which is why one child remains
        // but the sample id is gone.
        EXPECT_EQ(Res(sample::kExclusion), nullptr) << c.what;
        const CHipsResource& exclusions = *Res(5004);
        ASSERT_EQ(exclusions.m_vChilds.size(), 1u) << c.what;
        const zul::anydescrptr_t now = ConvertExclusionNode(locator.get(), exclusions.m_vChilds[0]);
        const Hips::FileExclusion& row = now.as<Hips::FileExclusion>();
        EXPECT_EQ(std::u16string(row.name.c_str()), std::u16string(expected.name.c_str())) << c.what;
        EXPECT_EQ(std::u16string(row.path.c_str()), std::u16string(expected.path.c_str())) << c.what;
        EXPECT_EQ(row.recursive, expected.recursive) << c.what;
    }
}

// Many exclusions at once: the unchanged keep their nodes and order, the removed and changed
// ones go, and the changed and new ones are appended in row order with consecutive new ids.
TEST_F(HipsReconciliationTest, ManyExclusionsAreRemovedAndAppendedInOnePass) {
    const auto path = [](std::size_t i) {
        std::u16string text = u"C:\\Data\\";
        for (char c : std::to_string(i)) text.push_back(static_cast<char16_t>(c));
        return text;
    };
    constexpr std::size_t kCount = 60;
    {
        Hips::HipsSettings settings = Read();
        ASSERT_EQ(settings.exclusions.value.size(), 1u);
        const zul::anydescrptr_t first = settings.exclusions.value[0];
        settings.exclusions.value = {};
        for (std::size_t i = 0; i < kCount; ++i) {
            // Each row starts as a copy of the sample row and differs by its path, "C:\Data\0" up
            // to "C:\Data\59". None of these matches the sample node, so that node is removed and
            // exactly 60 children remain.
            zul::anydescrptr_t row = first;
            row.as<Hips::FileExclusion>().path = zul::string16_t(path(i).c_str());
            // Created by the user, so that the nodes keep the ids they are appended with.
            row.as<Hips::FileExclusion>().createdByUser = true;
            settings.exclusions.value.push_back(std::move(row));
        }
        Reconcile(settings);
    }
    const CHipsResource* exclusions = Res(5004);
    ASSERT_NE(exclusions, nullptr);
    ASSERT_EQ(exclusions->m_vChilds.size(), kCount);
    std::vector<std::uint32_t> before;
    for (const CHipsResource& child : exclusions->m_vChilds) before.push_back(child.m_nID);
    std::uint32_t highest = 0;
    // The whole resource tree is searched, not just the exclusions, because new ids are counted
    // from the highest one in the user range wherever it sits.
    for (const std::uint32_t id : ResourceIds())
        if ((id & 0xF0000000u) == 0x40000000u && id > highest) highest = id;

    // Every fifth row dropped, every seventh changed, two new at the end.
    Hips::HipsSettings settings = Read();
    ASSERT_EQ(settings.exclusions.value.size(), kCount);
    zul::types::vector_t<zul::anydescrptr_t> rows;
    std::vector<std::uint32_t> kept;
    std::vector<std::u16string> appended;
    // Of the 60 rows the 12 multiples of five are dropped. Of the other 48, seven are changed: 7,
    // 14, 21, 28, 42, 49 and 56, as 0 and 35 are already gone. So 41 nodes are kept, and with the
    // two new rows nine are appended, which makes 50.
    for (std::size_t i = 0; i < kCount; ++i) {
        if (i % 5 == 0) continue;
        zul::anydescrptr_t row = settings.exclusions.value[i];
        if (i % 7 == 0) {
            row.as<Hips::FileExclusion>().path = zul::string16_t((path(i) + u"-changed").c_str());
            appended.push_back(path(i) + u"-changed");
        } else {
            kept.push_back(before[i]);
        }
        rows.push_back(std::move(row));
    }
    for (std::size_t i = kCount; i < kCount + 2; ++i) {
        zul::anydescrptr_t row = settings.exclusions.value[1];
        row.as<Hips::FileExclusion>().path = zul::string16_t(path(i).c_str());
        appended.push_back(path(i));
        rows.push_back(std::move(row));
    }
    settings.exclusions.value = std::move(rows);
    Reconcile(settings);

    // Looked up again, as the apply may have moved the node the earlier pointer referred to.
    exclusions = Res(5004);
    ASSERT_NE(exclusions, nullptr);
    ASSERT_EQ(exclusions->m_vChilds.size(), kept.size() + appended.size());
    // Removing and appending moves nodes inside the child vectors, so the parent pointers of what
    // lies below them must have been set anew.
    EXPECT_TRUE(IsParentPtrValid(s.m_resourceRoot));
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(exclusions->m_vChilds[i].m_nID, kept[i]) << i;
    for (std::size_t i = 0; i < appended.size(); ++i) {
        // The kept nodes come first, so appended rows start at position 41. A changed row loses
        // its old place and id: row 7 becomes the first appended node, with the id highest + 1.
        // Gaps left by removed nodes are not filled.
        const CHipsResource& node = exclusions->m_vChilds[kept.size() + i];
        EXPECT_EQ(node.m_nID, highest + 1 + i) << i;
        EXPECT_EQ(node.m_pParent, exclusions) << i;
        const zul::anydescrptr_t now = ConvertExclusionNode(locator.get(), node);
        EXPECT_EQ(std::u16string(now.as<Hips::FileExclusion>().path.c_str()), appended[i]) << i;
    }
}

// An exclusion row copied onto a node without a data record gives it one with the row's path and
// recursion; a path that cannot be stored leaves the node without a record, and a node that
// holds one keeps it as it was.
TEST_F(HipsReconciliationTest, AnExclusionRowGivesItsNodeTheDataRecordOrNone) {
    CHipsResource& exclusions = *Res(5004);
    CHipsResource* node = AppendResourceWithNextId(s, exclusions, 0x20, u"<exclusion>", 0x40000500u);
    ASSERT_NE(node, nullptr);
    zul::anydescrptr_t any(&SchemaTraits<Hips::FileExclusion>::descriptor, allocator.get());
    Hips::FileExclusion& row = any.as<Hips::FileExclusion>();
    row.name = u"Logs";
    row.enabled = true;
    row.createdByUser = true;
    row.recursive = true;
    row.path = u"C:\\Logs\\*";
    // The returned value is the id the node has after the copy. It stays 0x40000500 here, because
    // the row is the user's and the id already lies in the user range.
    EXPECT_EQ(CopyExclusionRow(s, *node, any), 0x40000500u);
    const cFileResource* file = tessel::RecordCast<cFileResource>(node->m_data.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Text(file->m_path), "C:\\Logs\\*");
    EXPECT_EQ(file->m_recursive, 1);
    EXPECT_EQ(Text(node->m_strName), "Logs");
    EXPECT_EQ(node->m_nFlags & 0x22u, 0x22u);

    // The length is given explicitly, since building from the literal alone would stop at the zero
    // after four of the six characters. The pair of pointers in the next step keeps the zero for
    // the same reason.
    const std::u16string withZero(u"C:\\a\0b", 6);
    row.path = zul::string16_t(withZero.data(), withZero.data() + withZero.size());
    EXPECT_ANY_THROW(CopyExclusionRow(s, *node, any));
    file = tessel::RecordCast<cFileResource>(node->m_data.get());
    ASSERT_NE(file, nullptr) << "the held record stays";
    EXPECT_EQ(Text(file->m_path), "C:\\Logs\\*");

    // With no record to fall back on, the copy would have to create one. The path must therefore
    // be stored before a new record is attached, or the failure would leave an incomplete one
    // behind.
    node->m_data.reset();
    EXPECT_ANY_THROW(CopyExclusionRow(s, *node, any));
    EXPECT_FALSE(node->m_data) << "no half-filled record is left on the node";
}

// Rows that differ from the node only by their name, or not at all, come before its own row:
// the node stays with the row of its whole content, and the others are appended in row order.
TEST_F(HipsReconciliationTest, AnExclusionIsFoundAmongRowsOfItsPathByItsWholeContent) {
    Hips::HipsSettings settings = Read();
    ASSERT_EQ(settings.exclusions.value.size(), 1u);
    const zul::anydescrptr_t own = settings.exclusions.value[0];
    const std::u16string ownName = own.as<Hips::FileExclusion>().name.c_str();
    // The test counts on a copied row being independent: renaming the copies must leave the row
    // they came from with its own name.
    zul::anydescrptr_t renamed = own;
    renamed.as<Hips::FileExclusion>().name = u"Other name";
    zul::anydescrptr_t renamedAgain = own;
    renamedAgain.as<Hips::FileExclusion>().name = u"Third name";
    settings.exclusions.value = {};
    settings.exclusions.value.push_back(renamed);
    settings.exclusions.value.push_back(renamedAgain);
    settings.exclusions.value.push_back(own);
    // The same content twice is not merged. The node takes the first of the two equal rows, and
    // the second is appended as a node of its own, giving the order own, other, third, own.
    settings.exclusions.value.push_back(own);
    Reconcile(settings);

    const CHipsResource* exclusions = Res(5004);
    ASSERT_NE(exclusions, nullptr);
    ASSERT_EQ(exclusions->m_vChilds.size(), 4u);
    EXPECT_EQ(exclusions->m_vChilds[0].m_nID, sample::kExclusion);
    const std::u16string expected[] = {ownName, u"Other name", u"Third name", ownName};
    for (std::uint32_t i = 0; i < 4; ++i) {
        const zul::anydescrptr_t now = ConvertExclusionNode(locator.get(), exclusions->m_vChilds[i]);
        EXPECT_EQ(std::u16string(now.as<Hips::FileExclusion>().name.c_str()), expected[i]) << i;
        EXPECT_EQ(std::u16string(now.as<Hips::FileExclusion>().path.c_str()),
                  std::u16string(own.as<Hips::FileExclusion>().path.c_str()))
            << i;
    }
}

// A registry exclusion whose key path, value name or recursion changed is applied as it now
// reads; one unchanged stays the node it was.
TEST_F(HipsReconciliationTest, ARegistryExclusionWhoseKeyChangedIsApplied) {
    {
        Hips::HipsSettings settings = Read();
        zul::anydescrptr_t row(&SchemaTraits<Hips::RegKeyExclusion>::descriptor, allocator.get());
        Hips::RegKeyExclusion& e = row.as<Hips::RegKeyExclusion>();
        e.name = u"Run";
        e.enabled = true;
        e.createdByUser = true;
        e.keyPath = u"HKLM\\Software\\Run";
        e.keyValue = u"Agent";
        settings.exclusions.value.push_back(std::move(row));
        Reconcile(settings);
    }
    // Finds the row by its type id, since the list mixes file and registry exclusions. The
    // reference points into the settings passed in, so it is good only while those live and their
    // rows stay in place.
    const auto registryRow = [&](Hips::HipsSettings& settings) -> Hips::RegKeyExclusion& {
        for (zul::any_struct_t& row : settings.exclusions.value) {
            if (row.GetSerId() == Hips::RegKeyExclusion::eIID) return row.as<Hips::RegKeyExclusion>();
        }
        throw std::runtime_error("no registry exclusion");
    };
    // Finds the node by the type of its data record and gives its id, or 0 when there is none.
    const auto registryNode = [&]() -> std::uint32_t {
        for (const CHipsResource& node : Res(5004)->m_vChilds) {
            if (tessel::RecordCast<cRegKeyResource>(node.m_data.get())) return node.m_nID;
        }
        return 0;
    };
    const std::uint32_t first = registryNode();
    ASSERT_NE(first, 0u);
    Reconcile(Read());
    EXPECT_EQ(registryNode(), first);

    struct Case {
        const char* what;
        std::function<void(Hips::RegKeyExclusion&)> change;
    };
    const std::vector<Case> cases{
        {"key path", [](Hips::RegKeyExclusion& e) { e.keyPath = u"HKCU\\Software"; }},
        {"value", [](Hips::RegKeyExclusion& e) { e.keyValue = u"Other"; }},
        {"recursion", [](Hips::RegKeyExclusion& e) { e.recursive = !e.recursive; }},
    };
    for (const Case& c : cases) {
        // The record is not reset between cases, so each one starts from what the previous case
        // left; the expected row is therefore copied from the rows just read. An equal count
        // afterwards shows that the row was replaced and not added beside the old one.
        Hips::HipsSettings settings = Read();
        const std::size_t count = settings.exclusions.value.size();
        Hips::RegKeyExclusion expected = registryRow(settings);
        c.change(registryRow(settings));
        c.change(expected);
        Reconcile(settings);
        Hips::HipsSettings back = Read();
        ASSERT_EQ(back.exclusions.value.size(), count) << c.what;
        const Hips::RegKeyExclusion& now = registryRow(back);
        EXPECT_EQ(std::u16string(now.keyPath.c_str()), std::u16string(expected.keyPath.c_str())) << c.what;
        EXPECT_EQ(std::u16string(now.keyValue.c_str()), std::u16string(expected.keyValue.c_str())) << c.what;
        EXPECT_EQ(now.recursive, expected.recursive) << c.what;
    }
}

// An exclusion node the read could not give as a row fails the apply where the read would.
TEST_F(HipsReconciliationTest, AnExclusionNodeWithoutItsDataFailsAsItsReadDoes) {
    struct Case {
        const char* what;
        std::function<void(CHipsResource&)> spoil;
        std::int32_t line;
    };
    const std::vector<Case> cases{
        {"no data record", [](CHipsResource& node) { node.m_data.reset(); }, 1474},
        {"a privilege record",
         [](CHipsResource& node) {
             cPrivilegeResource privilege;
             privilege.m_privilege = 33;
             ASSERT_EQ(node.m_data.assign(*privilege.object()), 0u);
         },
         1510},
    };
    // Read once while the node is still intact, because reading a spoiled node would fail by
    // itself and the apply would not be reached.
    const Hips::HipsSettings settings = Read();
    for (const Case& c : cases) {
        c.spoil(*Res(sample::kExclusion));
        EXPECT_EQ(FailedLine([&] { Reconcile(settings); }), c.line) << c.what;
    }
}

// Unmatched nodes as one after the other would leave them: created ones deleted with their rule
// items (also those inside a subtree deleted before), product ones disabled; with an id held
// twice only its first node in pre-order goes.
TEST_F(HipsReconciliationTest, UnmatchedResourcesAreDeletedOrDisabledAsOneAfterTheOther) {
    for (const bool twice : {false, true}) {
        CHipsSettings record;
        sample::FillRecord(record);
        // Looks in the local record of this round, not in the fixture's s, which this test leaves
        // unused.
        const auto node = [&](std::uint32_t id) { return FindNode(record.m_resourceRoot, id); };
        CHipsResource* branch = AddRes(*node(2), 0x40000040, "branch");
        AddRes(*branch, 0x40000041, "inside");
        AddRes(*node(3), 0x40000042, "leaf");
        // The twin has the same id as the leaf but lies below node 5004. The leaf below node 3
        // comes earlier in pre-order, so it is the one deleted, and the twin is left.
        if (twice) AddRes(*node(5004), 0x40000042, "twin");
        for (const std::uint32_t res : {0x40000041u, 0x40000042u}) {
            // The rule ids come from the last hex digit of the resource id: 0x40000041 gives
            // 0x20000101 and 0x40000042 gives 0x20000102.
            AddRule(record.m_vecRules, 0x20000100 + res % 16, sample::kApplication, res, 0x8883);
        }
        const std::uint32_t rulesBefore = record.m_vecRules.size();
        ReconcileContext context{locator.get(), MatchTracer(GetTracer(locator.get())), record, {}, {}};
        ResourceMatch match;
        // The branch stands before the node inside it, so 0x40000041 has no node left when its
        // turn comes. Its rule must still go and its deletion is still traced.
        match.unmatchedIds = {sample::kFile, 0x40000040, 0x40000041, 0x40000042};
        ApplyResourceMatches(match, {}, context);

        EXPECT_EQ(node(0x40000040), nullptr) << twice;
        EXPECT_EQ(node(0x40000041), nullptr) << twice;
        const CHipsResource* left = node(0x40000042);
        if (twice) {
            ASSERT_NE(left, nullptr);
            EXPECT_EQ(left->m_nParentID, 5004u);
        } else {
            EXPECT_EQ(left, nullptr);
        }
        ASSERT_NE(node(sample::kFile), nullptr);
        EXPECT_EQ(node(sample::kFile)->m_nFlags & 0x20u, 0u) << twice;
        // Both added rules go, also in the round where the twin keeps its id in the tree: rules
        // are dropped by resource id, whichever node holds it.
        EXPECT_EQ(record.m_vecRules.size(), rulesBefore - 2) << twice;
        for (const CHipsRuleItem& rule : record.m_vecRules) {
            EXPECT_NE(rule.m_nResID, 0x40000041u);
            EXPECT_NE(rule.m_nResID, 0x40000042u);
        }
        EXPECT_TRUE(IsParentPtrValid(record.m_resourceRoot));
    }
    const std::vector<std::string> deletes{"Delete (0x40000040)", "Delete (0x40000041)", "Delete (0x40000042)"};
    std::vector<std::string> traced;
    for (const std::string& line : Lines()) {
        if (line.rfind("Delete", 0) == 0) traced.push_back(line);
    }
    std::vector<std::string> expected = deletes;
    // Both rounds write to the same tracer, so the three lines are expected twice. There is none
    // for the documents node, which was only disabled.
    expected.insert(expected.end(), deletes.begin(), deletes.end());
    EXPECT_EQ(traced, expected);
}

TEST_F(HipsReconciliationTest, ReparentingAndDeletingResources) {
    ReconcileContext context{locator.get(), MatchTracer(GetTracer(locator.get())), s, {}, {}};
    // Node 2 is already the parent, so nothing happens and nothing is traced. The check for no
    // lines at all works because no apply has run before it in this test.
    ReparentResource(context, sample::kFile, 2);
    EXPECT_TRUE(Lines().empty());
    // A move below the node's own subtree would lose it: refused before anything changes.
    AddRes(*Res(sample::kFile), 0x40000030, "child");
    EXPECT_THROW(ReparentResource(context, sample::kFile, 0x40000030), zul::CheckFailedException);
    EXPECT_THROW(ReparentResource(context, sample::kFile, 0x7777), zul::CheckFailedException);
    ASSERT_NE(Res(sample::kFile), nullptr);
    EXPECT_EQ(Res(sample::kFile)->m_nParentID, 2u);
    EXPECT_EQ(FailedLine([&] { ReparentResource(context, 0x7777, 2); }), 1855);

    ReparentResource(context, sample::kFile, 3);
    EXPECT_EQ(Res(sample::kFile)->m_nParentID, 3u);
    ASSERT_NE(Res(0x40000030), nullptr);
    // The child travels inside its parent's subtree. It keeps naming the documents node as its
    // parent, whose id the move does not change.
    EXPECT_EQ(Res(0x40000030)->m_nParentID, sample::kFile);
    EXPECT_TRUE(Traced("Reparent (0x30000001) -> (0x3)"));

    DeleteResource(context, sample::kFile);
    EXPECT_EQ(Res(sample::kFile), nullptr);
    // Deleting a node takes its whole subtree along, so the child needs no call of its own.
    EXPECT_EQ(Res(0x40000030), nullptr);
    for (const CHipsRuleItem& rule : s.m_vecRules) EXPECT_NE(rule.m_nResID, sample::kFile);
    EXPECT_TRUE(Traced("Delete (0x30000001)"));
}

}  // namespace
}  // namespace hips_test
