// The trace dumps of the HIPS trees and rules with their exact texts, the firewall-root trace,
// and the field writers setting exactly the bits of their window.
#include "converters/hips/hips_dumps.h"

#include "bridge/ts_zul_conversion.h"
#include "converters/hips/hips_field_writers.h"
#include "hips_test_fixture.h"
#include "host/tessel/hips_record_registration.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility::hips;

// Checks the text that the dump functions produce for resources, applications and rules, the trace
// built from those dumps for the two firewall roots, and the writers that store a value together
// with its mandatory and locked bits. The dump tests build small trees by hand and compare whole
// strings, so a change in spacing shows up as a failure. The second fixture counts the bits of a
// record after each write, which also catches bits set for a neighbouring field.
class HipsDumpsTest : public HipsTest {
protected:
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::Tracer> tracer{new host::Tracer};
    // TraceFirewallRoots gets the locator alone, so the tracer has to be registered before a test
    // calls it.
    HipsDumpsTest() { locator->Register<zul::ITracer>(tracer.get()); }
};

TEST_F(HipsDumpsTest, ResourceDump) {
    CHipsResource root;
    root.m_nID = root.m_nParentID = 1;
    root.m_nFlags = 0x20;
    Set(root.m_strName, "root");
    CHipsResource* files = AddRes(root, 2, "files", 0x22);
    GiveFile(*AddRes(*files, 0x40000001u, "a.exe", 0x22), "C:\\a.exe");
    CHipsResource unnamed;
    unnamed.m_nID = 3;
    unnamed.m_nFlags = 0;
    // The vector returns a status where 0 means success, not an index: this is the second child,
    // and the expected value is still 0.
    ASSERT_EQ(root.m_vChilds.push_back(unnamed), 0u);
    std::string out;
    DumpResources(out, root);
    // Four spaces are added per level. The sign after the flags tells whether the node has data:
    // "files" and "a.exe" share the flags 0x22, but only the latter was given a path. A node
    // without a name prints as (null).
    EXPECT_EQ(out,
              "(0x1)\t0x20-\troot\n"
              "    (0x2)\t0x22-\tfiles\n"
              "        (0x40000001)\t0x22+\ta.exe\n"
              "    (0x3)\t0x0-\t(null)\n");
}

TEST_F(HipsDumpsTest, ApplicationDump) {
    CHipsApplication root;
    root.m_nID = root.m_nParentID = 0x80000001u;
    Set(root.m_strName, "all");
    CHipsApplication* g = AddApp(root, 0x80000006u, "ZRAppTrusted", 0x10000);
    CHipsApplication* app = AddApp(*g, 0x40000001u, "app", 0x1);
    app->m_qwHash = 0xabcdef;
    Set(app->m_strNativePath, "C:\\app.exe");
    Set(app->m_strInfo, "info");
    std::string out;
    DumpApplications(out, root);
    // The columns are id, flags, name, hash, path and info. The hash is hexadecimal without a
    // prefix, so 0xabcdef prints as abcdef and an empty one as 0.
    EXPECT_EQ(out,
              "(0x80000001)\t0x0, all, 0, L\"(null)\", L\"(null)\"\n"
              "    (0x80000006)\t0x10000, ZRAppTrusted, 0, L\"(null)\", L\"(null)\"\n"
              "        (0x40000001)\t0x1, app, abcdef, L\"C:\\app.exe\", L\"info\"\n");
}

TEST_F(HipsDumpsTest, RuleDumpIsSortedByNumber) {
    cVector<CHipsRuleItem> rules;
    // Added in the order 3, 1, 2 to show that the dump sorts by rule number. The arguments 1, 4
    // and 0x40000007 come out as the value after @, the value before it and the extra resource.
    AddRule(rules, 3, 0x40000001u, 0x20, 0x8883, 1, 4, 0x40000007u);
    AddRule(rules, 1, 0, 2, 0x8880, 3, 0);
    AddRule(rules, 2, 0x80000006u, 5, 0x30, 0, 7);
    std::string out;
    DumpRules(out, rules);
    // The sign is + for the values 1 and 3 after @, and - for 0. The part about the extra resource
    // appears for rule 3 alone, the one rule that has such an id.
    EXPECT_EQ(out,
              "0x00000001+ {0x00000000 @ 0x00000003}\tRes (0x2) x App (0x0) => 0x8880\n"
              "0x00000002- {0x00000007 @ 0x00000000}\tRes (0x5) x App (0x80000006) => 0x30\n"
              "0x00000003+ {0x00000004 @ 0x00000001}\tRes (0x20) x App (0x40000001) => 0x8883"
              " WITH extra Res (0x40000007)\n");
}

TEST_F(HipsDumpsTest, FirewallRootsTrace) {
    CHipsSettings s;
    InitRoots(s);
    AddRes(s.m_resourceRoot, 7, "web");
    AddRes(s.m_resourceRoot, 8, "ip");
    AddRule(s.m_vecRules, 1, 0, 7, 0x2);
    TraceFirewallRoots(locator.get(), s, u"before");
    const std::vector<std::string> lines = tracer->Texts(800);
    ASSERT_EQ(lines.size(), 3u);
    // Nodes 7 and 8 are printed as the top of their own dump, hence without indentation, although
    // they are children of the resource root.
    EXPECT_EQ(lines[0], "hips_cnv\tTracing HIPS WebResourceRoot before...\n(0x7)\t0x20-\tweb\n");
    EXPECT_EQ(lines[1], "hips_cnv\tTracing HIPS IpRangeResourceRoot before...\n(0x8)\t0x20-\tip\n");
    EXPECT_EQ(lines[2],
              "hips_cnv\tTracing HIPS rules before...\n0x00000001+ {0x00000000 @ 0x00000001}\tRes (0x7) x App (0x0) => "
              "0x2\n");
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(HipsDumpsTest, MissingFirewallRootIsTracedAndReportedOnly) {
    CHipsSettings s;
    InitRoots(s);
    AddRes(s.m_resourceRoot, 7, "web");
    EXPECT_NO_THROW(TraceFirewallRoots(locator.get(), s, u"after"));
    // Node 7 exists but is not dumped either: both roots are looked up before the first dump, so a
    // missing one suppresses the whole trace. The failure goes to level 300 and to the reports,
    // and the caller sees no exception.
    EXPECT_TRUE(tracer->Texts(800).empty());
    const std::vector<std::string> failures = tracer->Texts(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("(ipRangeResourceRoot),(bool) failed: result = false"), std::string::npos);
    EXPECT_EQ(reports.Count(), 1u);
}

class HipsFieldWritersTest : public HipsTest {
protected:
    static bool Locked(const zul::SerializableObject* r, const void* f) { return ts_zul::IsFieldLocked(r, f); }
    static bool Mandatory(const zul::SerializableObject* r, const void* f) { return ts_zul::IsFieldMandatory(r, f); }
    template <class R>
    static tessel::u32x4 LockedBits(const R& r) {
        // Relies on the policy base lying at the very start of the record R.
        return reinterpret_cast<const cPolicySettingsBase*>(&r)->m_locked;
    }
    template <class R>
    static tessel::u32x4 MandatoryBits(const R& r) {
        return reinterpret_cast<const cPolicySettingsBase*>(&r)->m_mandatory;
    }
    // Adds up the set bits over the 32-bit words of the mask, so a stray bit for another field
    // changes the total.
    static int Count(const tessel::u32x4& bits) {
        int n = 0;
        for (std::uint32_t w : bits) n += __builtin_popcount(w);
        return n;
    }
};

TEST_F(HipsFieldWritersTest, EachWriterSetsTheBitsOfItsWindowOnly) {
    CHipsSettings s;
    // A field is named by record and byte offset, and 400 is the place of m_qwFlags. The offsets
    // here are literals and must follow when the layout of the record changes. The last pair is
    // mandatory, locked.
    WriteUInt64Field({&s, 400}, 0x10, {true, false});
    EXPECT_EQ(s.m_qwFlags, 0x10u);
    EXPECT_TRUE(Mandatory(s.object(), &s.m_qwFlags));
    EXPECT_FALSE(Locked(s.object(), &s.m_qwFlags));
    EXPECT_EQ(Count(MandatoryBits(s)), 1);
    EXPECT_EQ(Count(LockedBits(s)), 0);

    s.m_nModeA = 2;
    // Writes the two flags and leaves the value alone, so m_nModeA is still 2. The field at 372
    // directly behind it must stay unlocked.
    WriteFlagsOnly4({&s, 368}, {true, true});
    EXPECT_EQ(s.m_nModeA, 2u);
    EXPECT_TRUE(Locked(s.object(), &s.m_nModeA));
    EXPECT_FALSE(Locked(s.object(), &s.m_value372));
    EXPECT_EQ(Count(MandatoryBits(s)), 2);
    EXPECT_EQ(Count(LockedBits(s)), 1);

    // A leaf of the embedded firewall options shares the bits of the member.
    WriteFlagsOnly4({&s, 348}, {false, true});
    EXPECT_TRUE(Locked(s.object(), &s.m_firewallOptions));
    EXPECT_EQ(Count(LockedBits(s)), 2);
    // Clearing works as narrowly as setting: the mandatory bit of m_qwFlags goes, that of m_nModeA
    // stays.
    WriteUInt64Field({&s, 400}, 0x10, {false, false});
    EXPECT_FALSE(Mandatory(s.object(), &s.m_qwFlags));
    EXPECT_TRUE(Mandatory(s.object(), &s.m_nModeA));
}

TEST_F(HipsFieldWritersTest, NetworkWritersAndAFailedGrowth) {
    cNetWatchSettings n;
    WriteUInt32Field({&n, 96}, 12, {true, true});
    EXPECT_EQ(n.m_nextNetworkNumber, 12u);
    EXPECT_TRUE(Locked(n.object(), &n.m_nextNetworkNumber));
    EXPECT_EQ(Count(LockedBits(n)), 1);

    cVector<cNetWatchNetwork> list;
    ASSERT_EQ(list.emplace_back(), 0u);
    ASSERT_EQ(list.emplace_back(), 0u);
    list[1].m_number = 7;
    // The list is copied into the record, so the elements added to the local list further down do
    // not appear in n.
    WriteVectorField({&n, 64}, list, {false, true});
    ASSERT_EQ(n.m_networks.size(), 2u);
    EXPECT_EQ(n.m_networks[1].m_number, 7u);
    EXPECT_TRUE(Locked(n.object(), &n.m_networks));
    EXPECT_EQ(Count(LockedBits(n)), 2);

    // The list cannot grow: the apply fails, and neither the list nor its bits change.
    ASSERT_EQ(list.emplace_back(), 0u);
    ASSERT_EQ(list.emplace_back(), 0u);
    // Set after the local list has grown, since the two calls above may allocate too and would use
    // up the failure meant for the writer.
    root.FailAllocationNumber(1);
    EXPECT_THROW(WriteVectorField({&n, 64}, list, {true, false}), std::bad_alloc);
    EXPECT_EQ(n.m_networks.size(), 2u);
    // The call asked for mandatory and not locked, yet the old flags remain. The bits may be
    // written only after the copy has succeeded, or a failed apply would leave new flags on an old
    // list.
    EXPECT_FALSE(Mandatory(n.object(), &n.m_networks));
    EXPECT_TRUE(Locked(n.object(), &n.m_networks));
}

}  // namespace
}  // namespace hips_test
