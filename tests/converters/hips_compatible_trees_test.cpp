// The HIPS trees of a settings record as compatible rows: the four breadth-first walks, the
// parents by index, the id maps, and the nodes each walk leaves out or refuses.
#include <string>
#include <vector>

#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_interface.h"
#include "hips_test_fixture.h"
#include "host/counting_allocator.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

// Builds settings trees, converts them with BuildCompatibleHipsTrees and checks the flat row lists
// and id maps that come out. A row points to its parent by index in its own list, and a top-level
// row points to itself, so the order of the walk and the parent numbers depend on each other.
// Tests change the fixture's trees first and then call Build, which converts their current state
// afresh. Refused trees are recognised by the source line of the failed check.
class HipsCompatibleTreesTest : public HipsTest {
protected:
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    CHipsSettings s;

    HipsCompatibleTreesTest() {
        locator->Register<zul::IAllocator>(allocator.get());
        InitRoots(s);
        CHipsResource& root = s.m_resourceRoot;
        for (std::uint32_t id : {2u, 3u, 6u, 7u, 8u, 5004u}) AddRes(root, id, ("root" + std::to_string(id)).c_str());
        CHipsApplication* group6 = AddApp(s.m_applicationRoot, 0x80000006, "g6");
        AddApp(*group6, 0x80000100, "sub");
        AddApp(*FindNode(s.m_applicationRoot, std::uint64_t{0x80000006}), 0x40000001, "app");
        AddApp(s.m_applicationRoot, 0x80000007, "g7");
    }
    CHipsResource& Res(std::uint32_t id) { return *FindNode(s.m_resourceRoot, id); }
    HipsCompatibleTrees Build() {
        HipsCompatibleTrees out;
        BuildCompatibleHipsTrees(out, locator.get(), s);
        return out;
    }
    static std::string Name(const zul::anydescrptr_t& row) {
        const auto* base = AnyBaseCast<Hips::ResourceBase>(row);
        std::string out;
        if (base) {
            for (char16_t c : base->name) out += static_cast<char>(c);
        } else if (const auto* e = AnyBaseCast<Hips::ExclusionBase>(row)) {
            for (char16_t c : e->name) out += static_cast<char>(c);
        }
        return out;
    }
    static std::uint32_t Parent(const zul::anydescrptr_t& row) { return AnyBaseCast<Hips::ResourceBase>(row)->parent; }
    template <class F>
    static std::int32_t FailedLine(F call) {
        try {
            call();
        } catch (const zul::CheckFailedException& e) {
            return e.GetLine();
        }
        return -1;
    }
};

TEST_F(HipsCompatibleTreesTest, ResourceRowsGoLevelByLevelFromTheFileAndRegistryRoots) {
    CHipsResource* a = AddRes(Res(2), 0x30000001, "a");
    // The first node is finished, file and child included, before its sibling is added, so its
    // pointer is not used after the parent's child list has grown.
    GiveFile(*a, "C:\\a");
    AddRes(*a, 0x30000003, "a1");
    AddRes(Res(2), 0x30000002, "b");
    AddRes(Res(3), 0x30000004, "k");
    // Hidden below the registry root, shown below the file root.
    AddRes(*AddRes(Res(3), 0x30000005, "hidden", 0x60), 0x30000006, "below hidden");
    AddRes(Res(2), 0x30000007, "flag40 file", 0x60);

    const HipsCompatibleTrees trees = Build();
    std::vector<std::string> names;
    std::vector<std::uint32_t> parents;
    for (const auto& row : trees.resources) {
        names.push_back(Name(row));
        parents.push_back(Parent(row));
    }
    // Both roots come first, then all their children, and only then the grandchild, although "a1"
    // was added before "b".
    EXPECT_EQ(names, (std::vector<std::string>{"root2", "root3", "a", "b", "flag40 file", "k", "a1"}));
    // The roots are rows 0 and 1 and name themselves. "a1" has parent 2 because "a" is the third
    // row.
    EXPECT_EQ(parents, (std::vector<std::uint32_t>{0, 1, 0, 0, 0, 1, 2}));
    // A node with a file record becomes a File row, while a root without data stays a plain
    // ResourceBase row.
    EXPECT_EQ(trees.resources[2].GetSerId(), Hips::File::eIID);
    EXPECT_EQ(trees.resources[0].GetSerId(), Hips::ResourceBase::eIID);
    EXPECT_EQ(trees.resourceRows.at(0x30000003), 6u);
    // Left-out nodes must be missing from the id map too, or a rule on them would be tied to some
    // other row.
    EXPECT_EQ(trees.resourceRows.count(0x30000005), 0u);
    EXPECT_EQ(trees.resourceRows.count(0x30000006), 0u);
}

TEST_F(HipsCompatibleTreesTest, PrivilegeCodesConvertThroughTheTableAndGapsFail) {
    // Pairs of stored code and compatible type. The two agree up to 30, then the type falls behind
    // by one after the gap at 31, and is two behind by code 53.
    const std::pair<std::uint32_t, std::uint32_t> valid[] = {{30, 30}, {32, 31}, {53, 51}};
    for (const auto& [code, type] : valid) {
        SCOPED_TRACE(code);
        // Starts each round with fresh roots, because the two privilege nodes are added again
        // under the same ids.
        s.m_resourceRoot.m_vChilds.clear();
        for (std::uint32_t id : {2u, 3u, 6u, 7u, 8u, 5004u}) AddRes(s.m_resourceRoot, id);
        AddRes(Res(6), 0x30000010, "plain");
        cPrivilegeResource privilege;
        privilege.m_privilege = code;
        ASSERT_EQ(AddRes(Res(6), 0x30000011, "coded")->m_data.assign(*privilege.object()), 0u);
        const HipsCompatibleTrees trees = Build();
        // Row 0 is the privilege root itself, so the plain node is row 1 and the coded one row 2.
        // The plain node has no data record and gets type 0.
        ASSERT_EQ(trees.privileges.size(), 3u);
        EXPECT_EQ(trees.privileges[0].parent, 0u);
        EXPECT_EQ(trees.privileges[1].parent, 0u);
        EXPECT_EQ(trees.privileges[1].type, 0u);
        EXPECT_EQ(trees.privileges[2].type, type);
        EXPECT_EQ(trees.privilegeRows.at(0x30000011), 2u);
    }
    // Codes 31 and 44 are gaps inside the table and 54 lies past its end. The tree left by the
    // last round above is reused, with just the coded node's data replaced.
    for (const std::uint32_t code : {31u, 44u, 54u}) {
        SCOPED_TRACE(code);
        cPrivilegeResource privilege;
        privilege.m_privilege = code;
        ASSERT_EQ(Res(6).m_vChilds[1].m_data.assign(*privilege.object()), 0u);
        EXPECT_THROW(Build(), zul::Exception);
    }
    // A data record of another type is refused.
    GiveFile(Res(6).m_vChilds[1], "C:\\x");
    EXPECT_EQ(FailedLine([&] { Build(); }), 1584);
}

// Applications get no rows of their own at group level: each one sits in the list of its group's
// row, and only groups are numbered and entered in groupRows.
TEST_F(HipsCompatibleTreesTest, GroupsCarryTheirApplicationsAndNameTheirParentsByRow) {
    CHipsApplication& app = *FindNode(s.m_applicationRoot, std::uint64_t{0x40000001});
    // All 64 bits set must come out as -1, since the row's hash is signed.
    app.m_qwHash = 0xFFFFFFFFFFFFFFFFull;
    Set(app.m_strNativePath, "C:\\app.exe");
    AddApp(*FindNode(s.m_applicationRoot, std::uint64_t{0x80000100}), 0x40000002, "deep");
    // The special group and what is below it are not shown.
    AddApp(*AddApp(s.m_applicationRoot, 0x8000000A, "special"), 0x80000200, "below special");

    const HipsCompatibleTrees trees = Build();
    ASSERT_EQ(trees.appGroups.size(), 3u);
    EXPECT_EQ(std::u16string(trees.appGroups[0].name.c_str()), u"g6");
    EXPECT_EQ(trees.appGroups[0].parent, 0u);
    EXPECT_EQ(std::u16string(trees.appGroups[1].name.c_str()), u"g7");
    // "g7" is a top-level group, so it names its own row 1. It also comes before "sub", which is
    // one level deeper and points back to row 0.
    EXPECT_EQ(trees.appGroups[1].parent, 1u);
    EXPECT_EQ(std::u16string(trees.appGroups[2].name.c_str()), u"sub");
    EXPECT_EQ(trees.appGroups[2].parent, 0u);
    ASSERT_EQ(trees.appGroups[0].applications.size(), 1u);
    const Hips::Application& row = trees.appGroups[0].applications[0];
    EXPECT_EQ(row.hash, -1);
    EXPECT_EQ(std::u16string(row.nativePath.c_str()), u"C:\\app.exe");
    // Every node gets its four network access rows.
    EXPECT_EQ(row.networkAccessRules.size(), 4u);
    EXPECT_EQ(trees.appGroups[0].networkAccessRules.size(), 4u);
    // "deep" was added below "sub", so it must appear there and not with the top-level group.
    ASSERT_EQ(trees.appGroups[2].applications.size(), 1u);
    EXPECT_EQ(trees.groupRows,
              (std::map<std::uint64_t, std::uint32_t>{{0x80000006, 0}, {0x80000007, 1}, {0x80000100, 2}}));
}

// The first id is an application where only groups may stand. The second has the special group's
// low 32 bits but differs above them, so it is not skipped as special, which shows that the whole
// 64-bit id is compared.
TEST_F(HipsCompatibleTreesTest, AnApplicationAtTopLevelOrAWideSpecialGroupEndsTheConversion) {
    for (const std::uint64_t id : {std::uint64_t{0x40000009}, std::uint64_t{0xFFFFFFFF8000000Aull}}) {
        SCOPED_TRACE(id);
        CHipsApplication* node = AddApp(s.m_applicationRoot, id, "top");
        static_cast<void>(node);
        EXPECT_EQ(FailedLine([&] { Build(); }), 1811);
        // Removes the node just added, so that the next id is tested alone and not stopped by the
        // previous one.
        s.m_applicationRoot.m_vChilds.erase(s.m_applicationRoot.m_vChilds.size() - 1);
    }
}

// The list is flat and leaves out root 5004 itself. An exclusion nested in another gets its own
// row after the outer one.
TEST_F(HipsCompatibleTreesTest, ExclusionsComeFromTheWholeSubtreeBelowTheirRoot) {
    CHipsResource* outer = AddRes(Res(5004), 0x30000020, "outer");
    GiveFile(*outer, "C:\\outer");
    GiveFile(*AddRes(*outer, 0x30000021, "inner"), "C:\\outer\\inner");
    const HipsCompatibleTrees trees = Build();
    ASSERT_EQ(trees.exclusions.size(), 2u);
    EXPECT_EQ(Name(trees.exclusions[0]), "outer");
    EXPECT_EQ(Name(trees.exclusions[1]), "inner");
    EXPECT_EQ(trees.exclusions[1].GetSerId(), Hips::FileExclusion::eIID);
}

// Uses a new record per case with exactly one root left out, so the reported line shows which walk
// stopped. The other roots and one group are present to keep the other walks from failing first.
TEST_F(HipsCompatibleTreesTest, AMissingRootOfAWalkFailsAtItsLine) {
    const std::pair<std::uint32_t, std::int32_t> cases[] = {{3, 1786}, {6, 1796}, {5004, 1827}};
    for (const auto& [id, line] : cases) {
        SCOPED_TRACE(id);
        CHipsSettings record;
        InitRoots(record);
        for (std::uint32_t r : {2u, 3u, 6u, 7u, 8u, 5004u}) {
            if (r != id) AddRes(record.m_resourceRoot, r);
        }
        AddApp(record.m_applicationRoot, 0x80000006);
        EXPECT_EQ(FailedLine([&] {
                      HipsCompatibleTrees out;
                      BuildCompatibleHipsTrees(out, locator.get(), record);
                  }),
                  line);
    }
}

}  // namespace
}  // namespace hips_test
