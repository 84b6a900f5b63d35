// Access rules of a node as compatible rows, the pairing and merge of packet rules, resource
// nodes as rows, firewall data attached to nodes and the collection of applications.
#include <set>

#include "converters/hips/hips_access_rules.h"
#include "converters/hips/hips_node_rows.h"
#include "converters/hips/hips_tree.h"
#include "hips_test_fixture.h"
#include "host/counting_allocator.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

class HipsRowsTest : public HipsTest {
protected:
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    HipsRowsTest() { locator->Register<zul::IAllocator>(allocator.get()); }

    static std::u16string U(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }
    static Hips::NetworkPacketRule Packet(const char16_t* name) {
        Hips::NetworkPacketRule rule;
        rule.name = zul::string16_t(name, name + std::char_traits<char16_t>::length(name));
        return rule;
    }
};

TEST_F(HipsRowsTest, ResourceRulesFromTheAccessMask) {
    CHipsSettings s;
    InitRoots(s);
    CHipsApplication* app = AddApp(s.m_applicationRoot, 0x40000001u);
    // Each hexadecimal digit of the mask is one permission's field, counted from the lowest. In
    // 0x0030 the three zero digits give allowed permissions and the digit 3, in field 1, gives the
    // refused one, type 1.
    AddRule(s.m_vecRules, 1, 0x40000001u, 20, 0x0030, 3);  // four permissions, changed by the user
    AddRule(s.m_vecRules, 2, 0x40000001u, 10, 0x8888);     // nothing set: no rule
    AddRule(s.m_vecRules, 3, 0x40000001u, 30, 0x8884, 0);  // not in force: never found
    // The lowest digit, 4, gives the permission of type 2 with logging. The digits 8, 8 and C all
    // have the bit 8 set and yield nothing, so one permission is left.
    AddRule(s.m_vecRules, 4, 0x40000001u, 40, 0x88C4);     // field 0 allowed and logged
    zul::types::vector_t<Hips::ResourceRule> rules;
    // The map leads from a resource id to the index that becomes refId. Ids 10 and 30 are listed
    // but produce no rule, so what remains is 20 with refId 1 and 40 with refId 3.
    ConvertResourceRules(*app, s, {{10, 0}, {20, 1}, {30, 2}, {40, 3}}, rules);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].refId, 1u);
    EXPECT_TRUE(rules[0].userChanged);
    ASSERT_EQ(rules[0].permissions.size(), 4u);
    const std::uint32_t types[] = {1, 2, 3, 4};
    const bool allows[] = {false, true, true, true};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rules[0].permissions[i].type, types[i]) << i;
        EXPECT_EQ(static_cast<bool>(rules[0].permissions[i].allow), allows[i]) << i;
        EXPECT_FALSE(static_cast<bool>(rules[0].permissions[i].log)) << i;
    }
    EXPECT_EQ(rules[1].refId, 3u);
    ASSERT_EQ(rules[1].permissions.size(), 1u);
    EXPECT_EQ(rules[1].permissions[0].type, 2u);
    EXPECT_TRUE(static_cast<bool>(rules[1].permissions[0].log));

    zul::types::vector_t<Hips::PrivilegeRule> privileges;
    // Reads the same rule, 0x0030 for id 20, as a privilege: it gives a single permission of type
    // 0 instead of four, and the refused field 1 does not affect it.
    ConvertPrivilegeRules(*app, s, {{20, 5}}, privileges);
    ASSERT_EQ(privileges.size(), 1u);
    ASSERT_EQ(privileges[0].permissions.size(), 1u);
    EXPECT_EQ(privileges[0].permissions[0].type, 0u);
    EXPECT_TRUE(static_cast<bool>(privileges[0].permissions[0].allow));
}

TEST_F(HipsRowsTest, InheritedValueLeftOverFails) {
    CHipsSettings s;
    InitRoots(s);
    CHipsApplication* app = AddApp(s.m_applicationRoot, 0x40000001u);
    // Field 0 holds 1, which is neither allowed, refused nor unset, so the conversion stops
    // instead of turning it into a permission.
    AddRule(s.m_vecRules, 1, 0x40000001u, 20, 0x1);
    zul::types::vector_t<Hips::ResourceRule> rules;
    try {
        ConvertResourceRules(*app, s, {{20, 0}}, rules);
        FAIL() << "no exception";
    } catch (const zul::CheckFailedException& e) {
        const zul::string16_t text = e.GetMessage();
        EXPECT_EQ(U(text), u"0) value (1)");
    }
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(HipsRowsTest, PacketRulePairingAndMerge) {
    zul::types::vector_t<Hips::NetworkPacketRule> oldRules, newRules;
    oldRules.push_back(Packet(u"web"));
    oldRules.push_back(Packet(u"gone"));
    newRules.push_back(Packet(u"web"));
    newRules.push_back(Packet(u"web"));
    newRules.push_back(Packet(u"Web"));
    // The result has an entry for each new rule in order, then the old rules left without a
    // partner: three and one here. An old rule is used up by its first match, so the second web
    // stands alone.
    const std::vector<PacketRulePair> pairs = PairPacketRules(oldRules, newRules);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].oldIndex, 0u);
    EXPECT_FALSE(pairs[1].oldIndex.has_value());
    EXPECT_FALSE(pairs[2].oldIndex.has_value()) << "names compare as exact units";
    EXPECT_FALSE(pairs[3].newIndex.has_value());
    EXPECT_EQ(pairs[3].oldIndex, 1u);

    CHipsSettings s;
    InitRoots(s);
    CHipsResource* web = AddRes(s.m_resourceRoot, 7, "web");
    AddRes(*web, 0x40000005u, "service");
    AddRes(*web, 0x00000100u, "product service");
    CHipsResource* ip = AddRes(s.m_resourceRoot, 8, "ip");
    AddRes(*ip, 0x40000006u, "range");
    AddRule(s.m_vecRules, 1, 0, 0x00000100u, 0);
    // This rule, at index 1, belongs to the old rule "gone" through the list {0, 1} passed below,
    // and refers to both the service and the range. The rule at index 0 belongs to "web" and
    // refers to 0x100.
    AddRule(s.m_vecRules, 2, 0, 0x40000005u, 0, 1, 4, 0x40000006u);
    std::vector<std::pair<std::u16string, std::optional<std::uint32_t>>> built;
    std::vector<std::uint32_t> out;
    MergePacketRules(
        out, {0, 1}, oldRules, newRules,
        [&](const Hips::NetworkPacketRule& row, std::optional<std::uint32_t> old) {
            built.emplace_back(U(row.name), old);
            // The row is added before the id is computed, so the three calls return 11, 12 and 13,
            // and out holds them in the order of the new rules. The old rule "gone" does not reach
            // this function.
            return static_cast<std::uint32_t>(10 + built.size());
        },
        s);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{11, 12, 13}));
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[0].second, 0u);
    EXPECT_FALSE(built[1].second.has_value());
    // The old rule "gone" released the service and the range the user created for it.
    const CHipsResource* webRoot = FindNode(s.m_resourceRoot, 7u);
    ASSERT_EQ(webRoot->m_vChilds.size(), 1u);
    EXPECT_EQ(webRoot->m_vChilds[0].m_nID, 0x100u);
    EXPECT_TRUE(FindNode(s.m_resourceRoot, 8u)->m_vChilds.empty());
}

TEST_F(HipsRowsTest, ResourceNodesAsRows) {
    CHipsResource plain;
    plain.m_nID = 0x40000001u;
    plain.m_nFlags = 0x20;
    Set(plain.m_strName, "plain");
    zul::anydescrptr_t row = ConvertResourceNode(locator.get(), plain);
    EXPECT_EQ(row.GetSerId(), Hips::ResourceBase::eIID);
    // This reference looks into row, so it must not be read once row is assigned the next result.
    const auto& base = row.as<Hips::ResourceBase>();
    EXPECT_EQ(U(base.name), u"plain");
    EXPECT_TRUE(static_cast<bool>(base.enabled));
    EXPECT_TRUE(static_cast<bool>(base.createdByUser));
    EXPECT_EQ(base.parent, 0u);

    CHipsResource file;
    file.m_nID = 5;
    file.m_nFlags = 0;
    Set(file.m_strName, "f");
    cFileResource data;
    Set(data.m_path, "C:\\dir");
    data.m_recursive = 1;
    // The type of the attached record picks the kind of row; the node above, without one, gave a
    // plain ResourceBase.
    ASSERT_EQ(file.m_data.assign(*data.object()), 0u);
    row = ConvertResourceNode(locator.get(), file);
    ASSERT_EQ(row.GetSerId(), Hips::File::eIID);
    EXPECT_EQ(U(row.as<Hips::File>().path), u"C:\\dir");
    EXPECT_TRUE(static_cast<bool>(row.as<Hips::File>().recursive));
    EXPECT_FALSE(static_cast<bool>(row.as<Hips::File>().enabled));
    row = ConvertExclusionNode(locator.get(), file);
    EXPECT_EQ(row.GetSerId(), Hips::FileExclusion::eIID);

    CHipsResource reg;
    cRegKeyResource key;
    Set(key.m_keyPath, "HKLM\\x");
    Set(key.m_valueName, "v");
    ASSERT_EQ(reg.m_data.assign(*key.object()), 0u);
    row = ConvertResourceNode(locator.get(), reg);
    ASSERT_EQ(row.GetSerId(), Hips::RegKey::eIID);
    EXPECT_EQ(U(row.as<Hips::RegKey>().keyValue), u"v");

    CHipsResource service;
    cWebService web;
    ASSERT_EQ(service.m_data.assign(*web.object()), 0u);
    // A web service has no kind of resource row, so the conversion fails. Exclusions are stricter
    // and also refuse the plain node without data, which was accepted as a resource.
    EXPECT_THROW(ConvertResourceNode(locator.get(), service), zul::CheckFailedException);
    EXPECT_THROW(ConvertExclusionNode(locator.get(), plain), zul::CheckFailedException);
}

TEST_F(HipsRowsTest, IpRangeDataIsUpdatedInPlace) {
    CHipsResource ipRoot;
    ipRoot.m_nID = 8;
    cIpRange range;
    ASSERT_EQ(range.m_remote.emplace_back(), 0u);
    CHipsResource* node = AttachIpRangeData(0x40000001u, range, &ipRoot);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_nFlags, 7u);
    EXPECT_EQ(node->m_nParentID, 8u);
    node->m_nFlags = 0x427;  // flags of the node are kept from now on

    cIpRange changed;
    ASSERT_EQ(changed.m_remote.emplace_back(), 0u);
    ASSERT_EQ(changed.m_remote.emplace_back(), 0u);
    ASSERT_EQ(changed.m_local.emplace_back(), 0u);
    // The returned pointer replaces node each time. The sizes 2 and 1 checked below show that the
    // held data is replaced, as appending over three rounds would give more.
    for (int apply = 0; apply < 3; ++apply) node = AttachIpRangeData(0x40000001u, changed, &ipRoot);
    ASSERT_EQ(ipRoot.m_vChilds.size(), 1u) << "applying again neither appends nor orphans";
    EXPECT_EQ(node->m_nFlags, 0x427u);
    const cIpRange* held = tessel::RecordCast<cIpRange>(node->m_data.get());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_remote.size(), 2u);
    EXPECT_EQ(held->m_local.size(), 1u);

    EXPECT_THROW(AttachIpRangeData(0x40000002u, range, nullptr), zul::CheckFailedException);

    CHipsResource webRoot;
    webRoot.m_nID = 7;
    cWebService service;
    service.m_nProto = 6;
    CHipsResource* s1 = AttachWebServiceData(0x40000003u, service, &webRoot);
    EXPECT_EQ(s1->m_nFlags, 6u);
    CHipsResource prepared;
    // Given a prepared node, the call fills that one and returns it, with the id passed in and the
    // root's id as its parent.
    CHipsResource* s2 = AttachWebServiceData(0x40000004u, service, &webRoot, &prepared);
    EXPECT_EQ(s2, &prepared);
    EXPECT_EQ(prepared.m_nID, 0x40000004u);
    EXPECT_EQ(prepared.m_nParentID, 7u);
}

TEST_F(HipsRowsTest, CollectApplications) {
    CHipsApplication root;
    root.m_nID = root.m_nParentID = 0x80000001u;
    CHipsApplication* g = AddApp(root, 0x80000006u);
    AddApp(*g, 0x40000001u);
    // This group is not in the map passed below, yet it is entered: it ends up in visited and its
    // application among the leaves.
    CHipsApplication* sub = AddApp(*g, 0x80000020u);
    AddApp(*sub, 0x40000002u);
    AddApp(*g, 0xFFFFFFFF8000000Aull);  // special: not collected
    CHipsApplication* empty = AddApp(root, 0x80000007u);
    (void)empty;
    std::set<std::uint64_t> leaves, visited;
    // Starts at the root's id and goes down to the applications. Group 0x80000006 is replaced by
    // what lies below it, 0x40000001 and 0x40000002, while 0x80000007, which has nothing below it,
    // is put in itself.
    CollectApplications(leaves, 0x80000001u, root, {{0x80000006u, 0}, {0x80000007u, 1}}, visited);
    EXPECT_EQ(leaves, (std::set<std::uint64_t>{0x40000001u, 0x40000002u, 0x80000007u}));
    EXPECT_EQ(visited.count(0x80000020u), 1u);
    EXPECT_EQ(visited.count(0xFFFFFFFF8000000Aull), 0u);
    // An id that the tree does not hold is an error, not an empty result.
    EXPECT_THROW(CollectApplications(leaves, 0x40000099u, root, {}, visited), zul::CheckFailedException);
}

}  // namespace
}  // namespace hips_test
