// The rules of an application or group node: network access rows read, and a compatible row's
// file, registry, privilege and network access rules written into the rule list.
#include "converters/hips/hips_application_rules.h"

#include <functional>
#include <string>
#include <vector>

#include "converters/hips/hips_tree.h"
#include "hips_test_fixture.h"
#include "host/counting_allocator.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

// Builds a small HIPS settings record with one group, one application and a few resources, then
// runs compatible rows through the rule writers and checks the rule list that results. Rows name
// resources by row index, which the two row maps turn into product ids, while rules in the list
// carry product ids directly. Reading goes the other way, from the list to network access rows.
// Failures are checked by the source line and message of the check that raised them, so the
// expected numbers are part of the contract.
constexpr std::uint64_t kApp = 0x40000001;
constexpr std::uint32_t kFile = 0x30000001;
constexpr std::uint32_t kFile2 = 0x30000002;
constexpr std::uint32_t kKey = 0x30000003;
constexpr std::uint32_t kPriv = 0x30000010;
constexpr std::uint32_t kService = 0x30000020;

// Holds one settings record per test. The constructor builds the trees without any rules, so each
// test adds just the rules it needs before calling the code under test.
class HipsApplicationRulesTest : public HipsTest {
protected:
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    CHipsSettings s;
    // Row index -> product id, as the resource and privilege match steps record them.
    ResourceRowMap resourceIds{{0, kFile}, {1, kFile2}, {2, kKey}};
    ResourceRowMap privilegeIds{{0, kPriv}};

    // Nodes are looked up again with FindNode when a second child is needed, as for the second
    // file. The parent links are set last, once both trees are complete, because the application
    // has to reach its group to inherit from it.
    HipsApplicationRulesTest() {
        locator->Register<zul::IAllocator>(allocator.get());
        InitRoots(s);
        CHipsResource& root = s.m_resourceRoot;
        AddRes(*AddRes(root, 2, "files"), kFile, "f1");
        AddRes(*FindNode(root, 2u), kFile2, "f2");
        AddRes(*AddRes(root, 3, "keys"), kKey, "k1");
        AddRes(*AddRes(root, 6, "privileges"), kPriv, "p1");
        AddRes(*AddRes(root, 7, "services"), kService, "svc");
        AddRes(root, 8, "ranges");
        // The network access resources: 9 answers to the row value 0xFFFFFFFF, and 50, 51 and 52
        // to the values 0, 1 and 2.
        for (std::uint32_t id : {9u, 50u, 51u, 52u}) AddRes(root, id, "net");
        CHipsApplication* group = AddApp(s.m_applicationRoot, 0x80000006, "group");
        AddApp(*group, kApp, "app");
        SetParentPointers(root);
        SetParentPointers(s.m_applicationRoot);
    }

    // Looks the node up on each call instead of keeping a pointer. The result is dereferenced
    // unchecked, so kApp must be in the tree.
    CHipsApplication& App() { return *FindNode(s.m_applicationRoot, kApp); }

    static Hips::Permission Perm(std::uint32_t type, bool allow, bool log = false) {
        Hips::Permission p;
        p.type = type;
        p.allow = allow;
        p.log = log;
        return p;
    }
    // refId is a row index into resourceIds, not a product id: 0 leads to kFile and 2 to kKey.
    // With no permissions given, the rule leaves its access fields inherited.
    static Hips::ResourceRule ResRule(std::uint32_t refId, std::vector<Hips::Permission> perms, bool changed = false) {
        Hips::ResourceRule r;
        r.refId = refId;
        for (const auto& p : perms) r.permissions.push_back(p);
        r.userChanged = changed;
        return r;
    }
    // networks holds the compatible value (0xFFFFFFFF, 0, 1 or 2), not the resource id. An
    // inherited row asks for no rule item of the application's own.
    static Hips::NetworkAccessRule Net(std::uint32_t networks, bool allow, bool inherited = false, bool log = false) {
        Hips::NetworkAccessRule r;
        r.networks = networks;
        r.allow = allow;
        r.inherited = inherited;
        r.log = log;
        return r;
    }
    void Apply(const Hips::ApplicationBase& row) {
        ApplyApplicationRules(locator.get(), s, App(), row, resourceIds, privilegeIds);
    }
    // Gives the application's own rules on one resource, in list order, so the tests can tell a
    // reused item from one added after it. The pointers lead into m_vecRules and must not be used
    // after another write to that list.
    std::vector<const CHipsRuleItem*> RulesOn(std::uint32_t resource) {
        std::vector<const CHipsRuleItem*> out;
        for (const CHipsRuleItem& r : s.m_vecRules) {
            if (r.m_nAppID == kApp && r.m_nResID == resource) out.push_back(&r);
        }
        return out;
    }
    // Turns a failed check into "line:message" so that one string comparison covers both, and
    // returns "none" when nothing is thrown. Exceptions of other types pass through to the test.
    // Copying each char16_t into a char is enough because the expected messages are ASCII.
    template <class F>
    static std::string CheckOf(F call) {
        try {
            call();
        } catch (const zul::CheckFailedException& e) {
            std::string message;
            for (char16_t c : e.GetMessage()) message += static_cast<char>(c);
            return std::to_string(e.GetLine()) + ":" + message;
        }
        return "none";
    }
};

TEST_F(HipsApplicationRulesTest, AnApplicationWithoutRulesReadsFourInheritedAllowingRows) {
    const auto rows = ConvertToPexNetworkAccessRules(App(), s);
    ASSERT_EQ(rows.size(), 4u);
    // The order of the rows is fixed: the value for resource 9 comes first, then those for 50, 51
    // and 52.
    const std::uint32_t networks[] = {0xFFFFFFFFu, 0, 1, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].networks, networks[i]);
        EXPECT_TRUE(rows[i].allow);
        EXPECT_TRUE(rows[i].inherited);
        EXPECT_FALSE(rows[i].log);
        EXPECT_FALSE(rows[i].userChanged);
    }
}

// The low bits of the value decide: 2 reads as allow, 3 as deny, and 4 adds logging, so 3 | 4 is a
// logged deny. Bit 2 of the rule's flags becomes userChanged. Resource 52 has no rule and falls
// back to an inherited allow.
TEST_F(HipsApplicationRulesTest, NetworkAccessValuesReadAsAllowDenyAndLog) {
    AddRule(s.m_vecRules, 0x20000001, kApp, 9, 2);
    AddRule(s.m_vecRules, 0x20000002, kApp, 50, 3 | 4, 1 | 2);
    // A group rule is inherited by the application.
    AddRule(s.m_vecRules, 0x20000003, 0x80000006, 51, 3);
    const auto rows = ConvertToPexNetworkAccessRules(App(), s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].allow);
    EXPECT_FALSE(rows[0].inherited);
    EXPECT_FALSE(rows[0].userChanged);
    EXPECT_FALSE(rows[1].allow);
    EXPECT_TRUE(rows[1].log);
    EXPECT_TRUE(rows[1].userChanged);
    EXPECT_FALSE(rows[2].allow);
    EXPECT_TRUE(rows[2].inherited);
    EXPECT_TRUE(rows[3].allow);
}

// Value 1 is neither allow nor deny, so the read must throw instead of picking one. The result
// code, line and full text are all compared, including the value in brackets.
TEST_F(HipsApplicationRulesTest, AnAccessValueOneFailsAsAnUnsupportedMask) {
    AddRule(s.m_vecRules, 0x20000001, kApp, 52, 1);
    try {
        ConvertToPexNetworkAccessRules(App(), s);
        FAIL() << "no failure";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), zul::eInvalidArgument);
        EXPECT_EQ(e.GetLine(), 1235);
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()),
                  u"Unsupported chips parameter `CHipsRuleItem::m_AccessFlag' access mask value (1)");
    }
}

// The kind sits in the top three bits of the id: 0x20000000 for a plain item, 0x40000000 for one
// changed by the user. The plain item takes the number after the highest in use, 0x20000005 giving
// 0x20000006.
TEST_F(HipsApplicationRulesTest, WriteRuleNumbersNewItemsByKindAndKeepsAReusedItemsIdAndMark) {
    AddRule(s.m_vecRules, 0x20000005, kApp, kFile, 0x8888, 1 | 2);
    // WriteRule returns a position in m_vecRules, which stays usable when the next call appends
    // another item.
    const std::uint32_t plain = WriteRule(std::nullopt, s, kApp, kFile2, 3, 0x8880, false);
    const std::uint32_t changed = WriteRule(std::nullopt, s, kApp, kKey, 3, 0x8883, true);
    EXPECT_EQ(s.m_vecRules[plain].m_nID, 0x20000006u);
    EXPECT_EQ(s.m_vecRules[plain].m_nFlags, 1u);
    EXPECT_EQ(s.m_vecRules[plain].m_nAppID, kApp);
    EXPECT_EQ(s.m_vecRules[changed].m_nID & 0xE0000000u, 0x40000000u);
    EXPECT_EQ(s.m_vecRules[changed].m_nFlags, 3u);
    // Reused: id kept, the user's mark never cleared.
    EXPECT_EQ(WriteRule(0u, s, kApp, kFile, 3, 0x8880, false), 0u);
    EXPECT_EQ(s.m_vecRules[0].m_nID, 0x20000005u);
    EXPECT_EQ(s.m_vecRules[0].m_nFlags, 3u);
    EXPECT_EQ(s.m_vecRules[0].m_AccessFlag, 0x8880u);
    EXPECT_EQ(s.m_vecRules[0].m_nType, 3u);
}

// Each permission type owns one four-bit field: type 2 the lowest, then 1, 4 and 3. A field holds
// 8 for inherited, 0 for allow and 3 for deny, with 4 added for logging. Fields without a
// permission keep their 8.
TEST_F(HipsApplicationRulesTest, ResourcePermissionsSetTheirFieldsOverTheInheritedAccess) {
    Hips::ApplicationBase row;
    row.name = u"renamed";
    // Allowing types 2 and 3 clears the lowest and highest fields of 0x8888, which gives 0x0880.
    row.resources.push_back(ResRule(0, {Perm(2, true), Perm(3, true)}));
    row.resources.push_back(ResRule(1, {}));
    // A logged deny for type 1 puts 3 + 4 = 7 in the second field, and a logged allow for type 4
    // puts 4 in the third, so 0x8888 becomes 0x8478.
    row.resources.push_back(ResRule(2, {Perm(1, false, true), Perm(4, true, true)}));
    Hips::PrivilegeRule privilege;
    privilege.refId = 0;
    row.privileges.push_back(privilege);
    Apply(row);
    EXPECT_EQ(Text(App().m_strName), "renamed");
    ASSERT_EQ(RulesOn(kFile).size(), 1u);
    EXPECT_EQ(RulesOn(kFile)[0]->m_AccessFlag, 0x0880u);
    EXPECT_EQ(RulesOn(kFile)[0]->m_nType, 3u);
    EXPECT_EQ(RulesOn(kFile2)[0]->m_AccessFlag, 0x8888u);
    EXPECT_EQ(RulesOn(kKey)[0]->m_AccessFlag, 0x8478u);
    // A privilege has a single field, so without permissions its value is 8 and not 0x8888.
    EXPECT_EQ(RulesOn(kPriv)[0]->m_AccessFlag, 8u);
}

// The row is the full list of wanted file, registry and privilege rules: items it names are
// updated, further rows on the same resource are added, and items it does not name are removed.
TEST_F(HipsApplicationRulesTest, RulesOnTheSameResourceReuseExistingItemsFirstAndUnnamedOnesGo) {
    AddRule(s.m_vecRules, 0x20000001, kApp, kFile, 0x8888);
    AddRule(s.m_vecRules, 0x20000002, kApp, kFile2, 0x8888);
    AddRule(s.m_vecRules, 0x20000003, kApp, kPriv, 0x8888);
    AddRule(s.m_vecRules, 0x20000004, kApp, kService, 0, 1, 7);
    AddRule(s.m_vecRules, 0x20000005, kApp, 9, 3, 1, 5);
    Hips::ApplicationBase row;
    // Both rows lead to kFile, which has one item. The first row takes that item with its id, and
    // the second needs a new one.
    row.resources.push_back(ResRule(0, {Perm(2, false)}));
    row.resources.push_back(ResRule(0, {Perm(2, true)}));
    row.networkAccessRules.push_back(Net(0xFFFFFFFFu, false));
    Apply(row);
    const auto onFile = RulesOn(kFile);
    ASSERT_EQ(onFile.size(), 2u);
    EXPECT_EQ(onFile[0]->m_nID, 0x20000001u);
    EXPECT_EQ(onFile[0]->m_AccessFlag, 0x8883u);
    EXPECT_EQ(onFile[1]->m_AccessFlag, 0x8880u);
    EXPECT_NE(onFile[1]->m_nID, 0x20000001u);
    // Not named any more: the second file and the privilege rule.
    EXPECT_TRUE(RulesOn(kFile2).empty());
    EXPECT_TRUE(RulesOn(kPriv).empty());
    // The packet rule's resource is not a file or privilege: not removed by the resource steps;
    // the network access item is reused.
    ASSERT_EQ(RulesOn(9).size(), 1u);
    EXPECT_EQ(RulesOn(9)[0]->m_nID, 0x20000005u);
    EXPECT_EQ(RulesOn(9)[0]->m_AccessFlag, 3u);
}

// Three outcomes for existing items: a row with its own access keeps the first item and drops the
// duplicate, an inherited row removes the item, and an unknown network value changes nothing.
TEST_F(HipsApplicationRulesTest, NetworkAccessRowsReplaceOrDropTheItemsOfTheirResource) {
    AddRule(s.m_vecRules, 0x20000001, kApp, 50, 3, 1, 5);
    AddRule(s.m_vecRules, 0x20000002, kApp, 50, 3, 1, 5);
    AddRule(s.m_vecRules, 0x20000003, kApp, 51, 0, 1, 5);
    Hips::ApplicationBase row;
    row.networkAccessRules.push_back(Net(0, true, false, true));
    row.networkAccessRules.push_back(Net(1, false, true));
    row.networkAccessRules.push_back(Net(7, false));
    Apply(row);
    ASSERT_EQ(RulesOn(50).size(), 1u);
    EXPECT_EQ(RulesOn(50)[0]->m_nID, 0x20000001u);
    // Allow is 0 and logging adds 4, so the old deny value 3 is fully replaced and not merged.
    EXPECT_EQ(RulesOn(50)[0]->m_AccessFlag, 4u);
    EXPECT_EQ(RulesOn(50)[0]->m_nType, 5u);
    // Inherited: no item; the value 7 names no network and is ignored.
    EXPECT_TRUE(RulesOn(51).empty());
    EXPECT_TRUE(RulesOn(9).empty());
    EXPECT_TRUE(RulesOn(52).empty());
}

// Each case breaks one rule of the row format. All run on the same settings record, so a case must
// fail because of its own row and not rely on the state left by an earlier one.
TEST_F(HipsApplicationRulesTest, BadRowsFailAtTheirChecks) {
    const std::string name = "app";
    struct Case {
        const char* what;
        std::function<void(Hips::ApplicationBase&)> build;
        std::string expected;
    };
    const Case cases[] = {
        {"repeated file permission",
         [](Hips::ApplicationBase& r) {
             r.resources.push_back(ResRule(0, {Perm(2, true), Perm(2, false)}));
         },
         "1155:Hips application-to-file/regkey permission type set more than once ([app] x [2])"},
        {"file permission type 0", [](Hips::ApplicationBase& r) { r.resources.push_back(ResRule(0, {Perm(0, true)})); },
         "1163:app]"},
        {"repeated privilege permission",
         [](Hips::ApplicationBase& r) {
             Hips::PrivilegeRule p;
             p.permissions.push_back(Perm(0, true));
             p.permissions.push_back(Perm(0, true));
             r.privileges.push_back(p);
         },
         "1176:Hips application-to-privilege permission type set more than once ([app] x [0])"},
        {"privilege permission type 1",
         [](Hips::ApplicationBase& r) {
             Hips::PrivilegeRule p;
             p.permissions.push_back(Perm(1, true));
             r.privileges.push_back(p);
         },
         "1180:app]"},
        {"five network rows",
         [](Hips::ApplicationBase& r) {
             // The limit counts rows, not known networks: 3 and 4 name no network and would be
             // ignored singly, yet five rows still fail.
             for (std::uint32_t n : {0u, 1u, 2u, 3u, 4u}) r.networkAccessRules.push_back(Net(n, true));
         },
         "1268:"},
        {"network twice",
         [](Hips::ApplicationBase& r) {
             r.networkAccessRules.push_back(Net(0xFFFFFFFFu, true));
             r.networkAccessRules.push_back(Net(0xFFFFFFFFu, false));
         },
         "1273:Hips application-to-network rule set more than once! ([app] x [-1])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hips::ApplicationBase row;
        row.name = u"app";
        c.build(row);
        EXPECT_EQ(CheckOf([&] { Apply(row); }), c.expected);
    }
}

TEST_F(HipsApplicationRulesTest, ARuleOnAMissingResourceOrAnUnknownRowFails) {
    Hips::ApplicationBase row;
    row.name = u"app";
    // Row index 9 is not a key of resourceIds. The lookup throws std::out_of_range, which CheckOf
    // does not catch, hence the separate try block.
    row.resources.push_back(ResRule(9, {}));
    try {
        Apply(row);
        FAIL() << "no failure";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
    Hips::ApplicationBase empty;
    empty.name = u"app";
    // The rule refers to a product id that the resource tree does not hold. The write fails even
    // though the row itself names no resources.
    AddRule(s.m_vecRules, 0x20000001, kApp, 0x3000FFFF, 0x8888);
    EXPECT_EQ(CheckOf([&] { Apply(empty); }), "1324:");
}

// ApplyApplicationRules takes over the row's name, but ApplyApplication must leave the node's name
// alone.
TEST_F(HipsApplicationRulesTest, AnApplicationKeepsItsNameAndTakesHashInfoAndPath) {
    Hips::Application row;
    row.name = u"other";
    // The row's hash is signed and the record's is unsigned, so -2 is stored with the same bits as
    // 0xFFFFFFFFFFFFFFFE.
    row.hash = -2;
    row.info = u"info";
    row.nativePath = u"C:\\app.exe";
    ApplyApplication(locator.get(), s, App(), row, resourceIds, privilegeIds);
    EXPECT_EQ(Text(App().m_strName), "app");
    EXPECT_EQ(App().m_qwHash, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(Text(App().m_strInfo), "info");
    EXPECT_EQ(Text(App().m_strNativePath), "C:\\app.exe");
}

// Rows 0 and 1 have equal contents, so only the position tells them apart: row 0 names itself as
// parent and is the root. Row 1 has type 0 and is the parent of rows 2 and 3.
TEST_F(HipsApplicationRulesTest, PrivilegeRowsSetRootLeafAndInnerNodes) {
    zul::types::vector_t<Hips::Privilege> rows;
    for (auto [parent, type] : {std::pair{0u, 0u}, {0u, 0u}, {1u, 31u}, {1u, 52u}}) {
        Hips::Privilege p;
        p.parent = parent;
        p.name = u"n";
        p.type = type;
        rows.push_back(p);
    }
    CHipsResource root, inner, leaf, bad;
    // All nodes start with 0x20 so that the added bits show: the root gains 0xC0, the leaf gains 5
    // and the inner node gains nothing.
    root.m_nFlags = inner.m_nFlags = leaf.m_nFlags = bad.m_nFlags = 0x20;
    ApplyPrivilegeRow(root, rows, 0);
    EXPECT_EQ(root.m_nFlags, 0xE0u);
    EXPECT_FALSE(root.m_data);
    ApplyPrivilegeRow(inner, rows, 1);
    EXPECT_EQ(inner.m_nFlags, 0x20u);
    EXPECT_EQ(Text(inner.m_strName), "n");
    ApplyPrivilegeRow(leaf, rows, 2);
    EXPECT_EQ(leaf.m_nFlags, 0x25u);
    const auto* code = tessel::RecordCast<cPrivilegeResource>(leaf.m_data.get());
    ASSERT_NE(code, nullptr);
    // Type and stored code are not the same number: type 31 is written as code 32, because code 31
    // has no type.
    EXPECT_EQ(code->m_privilege, 32u);
    // Type 52 lies past the last type, 51, so there is no code to write.
    EXPECT_THROW(ApplyPrivilegeRow(bad, rows, 3), zul::Exception);
}

}  // namespace
}  // namespace hips_test
