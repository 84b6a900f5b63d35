// The comparison of settings structures on the schema's own structures: what counts as a
// difference, what never does, and the trace of each leaf.
#include <functional>

#include "platform/process_heap.h"
#include "settings_comparison_test_support.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "schema/gen/schema/hips.h"
#include "schema/gen/schema/network_protection.h"

namespace {

using namespace comparison_test;
using psc::FileAv::ScanObject;
using FileAvSettings = psc::FileAv::Settings;

// Every traced path of a FileAv comparison starts with this text: the type's qualified name with
// each :: written as two underscores, then a dot. Member names and element indexes follow, each
// closed by its own dot, which is why the expected paths below end in one.
constexpr char kFileAvRoot[] = "pex_settings_compatibility__FileAv__Settings.";

// Only the path and the enabled flag are set; the object's other members keep their defaults, so
// two objects added with the same path compare equal.
void AddScanObject(FileAvSettings& s, const char16_t* path, bool enabled = true) {
    ScanObject object;
    object.path = zul::string16_t(path);
    object.enabled = enabled;
    s.scanScope.value.push_back(object);
}

// Each call builds its own structure, so a test can change one side and leave the other alone. Two
// elements are the least that let the cases below drop one, swap them, or change the second while
// the first still matches.
FileAvSettings TwoScanObjects() {
    FileAvSettings s;
    AddScanObject(s, u"C:\\Data");
    AddScanObject(s, u"D:\\Media");
    return s;
}

// Each case starts from an equal pair and makes one change to b, so the expected answer depends on
// that change alone.
TEST(SettingsComparison, SchemaStructuresDifferingInOnePlace) {
    struct Case {
        const char* name;
        std::function<void(FileAvSettings&)> change;
        // The answer expected whichever side comes first.
        bool equal;
    };
    // Flags beside a value are ignored at every depth tried here, but enabled, scanAction and
    // detectBehavior are ignored only directly under the root: flipping the root's enabled leaves
    // the pair equal, while clearing scanScope[1].enabled makes it unequal.
    const Case cases[] = {
        {"nothing changed", [](FileAvSettings&) {}, true},
        {"mandatory flag", [](FileAvSettings& s) { s.scanMode.mandatory = true; }, true},
        {"lock flag", [](FileAvSettings& s) { s.heuristicLevel.locked = true; }, true},
        {"flags of a nested PolicyValue",
         [](FileAvSettings& s) {
             s.compoundFilesSettings.scanEmailFormats.mandatory = true;
             s.compoundFilesSettings.scanEmailFormats.locked = true;
         },
         true},
        {"top-level enabled", [](FileAvSettings& s) { s.enabled.value = !s.enabled.value; }, true},
        {"top-level scanAction",
         [](FileAvSettings& s) { s.scanAction.value = static_cast<psc::FileAv::ScanAction>(3); }, true},
        {"top-level detectBehavior",
         [](FileAvSettings& s) { s.detectBehavior.value = static_cast<psc::FileAv::DetectBehavior>(1); }, true},
        {"a value", [](FileAvSettings& s) { s.scanMode.value = static_cast<psc::FileAv::ScanMode>(2); }, false},
        {"a nested value", [](FileAvSettings& s) { s.compoundFilesSettings.scanEmailFormats.value = true; }, false},
        {"an enabled member deeper down", [](FileAvSettings& s) { s.scanScope.value[1].enabled = false; }, false},
        {"one element more", [](FileAvSettings& s) { AddScanObject(s, u"E:\\"); }, false},
        {"one element less", [](FileAvSettings& s) { s.scanScope.value.resize(1); }, false},
        {"elements reordered",
         [](FileAvSettings& s) {
             // The same two objects in the opposite order. Elements are matched by position, so
             // C:\Data meets D:\Media at index 0 and the pair is unequal.
             FileAvSettings reordered;
             AddScanObject(reordered, u"D:\\Media");
             AddScanObject(reordered, u"C:\\Data");
             s.scanScope.value = reordered.scanScope.value;
         },
         false},
        {"16-bit text in another letter case",
         [](FileAvSettings& s) { s.scanScope.value[0].path = zul::string16_t(u"c:\\data"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps an exception recorded in one from showing up in the next.
        Host h;
        FileAvSettings a = TwoScanObjects();
        FileAvSettings b = TwoScanObjects();
        c.change(b);
        EXPECT_EQ(h.Equal(a, b), c.equal);
        // Swapping the sides turns one element more into one element less, so a length check that
        // looked only at the first side would be caught.
        EXPECT_EQ(h.Equal(b, a), c.equal);
        EXPECT_TRUE(h.Exceptions().empty());
    }
}

TEST(SettingsComparison, EveryLeafIsTracedComparedOrSkipped) {
    Host h;
    FileAvSettings a = TwoScanObjects();
    FileAvSettings b = TwoScanObjects();
    // Two leaves that do not count are made to differ, so the equal answer shows they were really
    // skipped and did not just happen to match. The lock flag is the same on both sides and is
    // still expected as skipped: the leaf's place decides, not its value.
    b.scanMode.mandatory = true;
    b.enabled.value = !a.enabled.value;
    ASSERT_TRUE(h.Equal(a, b));

    const std::string root = kFileAvRoot;
    EXPECT_TRUE(h.HasDetail(" skip field: " + root + "enabled.ZRPRSS_Val."));
    EXPECT_TRUE(h.HasDetail(" skip field: " + root + "scanMode.ZRPRSS_Mnd."));
    EXPECT_TRUE(h.HasDetail(" skip field: " + root + "scanMode.ZRPRSS_ValLck."));
    EXPECT_TRUE(h.HasDetail(" field '" + root + "scanMode.ZRPRSS_Val.' equal=1"));
    // An element's index is a path step of its own; index 1 shows that the walk went past the
    // first scan object.
    EXPECT_TRUE(h.HasDetail(" field '" + root + "scanScope.ZRPRSS_Val.1.path.' equal=1"));
    EXPECT_TRUE(h.HasDetail(" field '" + root + "compoundFilesSettings.scanEmailFormats.ZRPRSS_Val.' equal=1"));
    // No line carries a method name.
    for (const std::string& line : h.Detail()) EXPECT_EQ(line.rfind(" ", 0), 0u) << line;
}

TEST(SettingsComparison, TheWalkStopsAtTheFirstDifference) {
    Host h;
    FileAvSettings a = TwoScanObjects();
    FileAvSettings b = TwoScanObjects();
    b.scanMode.value = static_cast<psc::FileAv::ScanMode>(1);
    ASSERT_FALSE(h.Equal(a, b));
    const std::vector<std::string> lines = h.Detail();
    // back() on an empty vector is undefined, so the test must stop here if nothing was traced.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string(" field '") + kFileAvRoot + "scanMode.ZRPRSS_Val.' equal=0");
    // This relies on heuristicLevel being walked after scanMode. If the schema's order changed,
    // the leaf would be traced before the difference and this check would fail.
    for (const std::string& line : lines) EXPECT_EQ(line.find("heuristicLevel"), std::string::npos) << line;
}

TEST(SettingsComparison, StructuresOfDifferentSeridsAreUnequalWithoutATrace) {
    Host h;
    FileAvSettings fileAv;
    psc::Sandbox::Settings sandbox;
    // Both structures are locals that are only lent for the comparison, each with its own type's
    // descriptor. The types differ, so the answer comes before any leaf is walked and the tracer
    // stays empty.
    const Lent a(&fileAv, DescriptorOf<FileAvSettings>());
    const Lent b(&sandbox, DescriptorOf<psc::Sandbox::Settings>());
    EXPECT_FALSE(meta::helpers::AreSettingsEqual(h.sl(), *a, *b));
    EXPECT_EQ(h.tracer->LineCount(), 0u);
}

TEST(SettingsComparison, MembersOfTheRootsBasePartAreTopLevel) {
    Host h;
    // The root's own enabled switch comes from its base part and is skipped.
    psc::Hips::FirewallSettings a;
    psc::Hips::FirewallSettings b;
    b.enabled.value = true;
    EXPECT_TRUE(h.Equal(a, b));
    EXPECT_TRUE(h.HasDetail(" skip field: pex_settings_compatibility__Hips__FirewallSettings.enabled.ZRPRSS_Val."));
    // The enabled switches still differ at this point, but they are skipped, so the unequal answer
    // comes from notifyOnly alone.
    b.notifyOnly.value = true;
    EXPECT_FALSE(h.Equal(a, b));

    // Inside a larger root the same switch is an ordinary leaf.
    psc::Hips::Settings outerA;
    psc::Hips::Settings outerB;
    // Here the switch lies one step deeper, under firewall. Being top-level is judged from the
    // root being compared, not from the type that declares the member.
    outerB.firewall.enabled.value = true;
    EXPECT_FALSE(h.Equal(outerA, outerB));
    EXPECT_TRUE(
        h.HasDetail(" field 'pex_settings_compatibility__Hips__Settings.firewall.enabled.ZRPRSS_Val.' equal=0"));
}

TEST(SettingsComparison, PathOfTheEnabledSwitchOfItsOwnRoot) {
    Host h;
    psc::Hips::EnabledSettings a;
    psc::Hips::EnabledSettings b;
    b.enabled.value = true;
    // Two such structures count as equal even with opposite switches, because the switch sits
    // directly under its own root.
    EXPECT_TRUE(h.Equal(a, b));
    EXPECT_TRUE(h.HasDetail(" skip field: pex_settings_compatibility__Hips__EnabledSettings.enabled.ZRPRSS_Val."));
}

TEST(SettingsComparison, EightBitTextAndBytes) {
    struct Case {
        const char* name;
        std::function<void(psc::Sandbox::ServerSettings&)> change;
        bool equal;
    };
    // Against the bytes 1, 2, 3 the changes give 1, 2, 4 and then 1, 2. The second is a prefix of
    // the original, so comparing only the common part would miss it; the shortened text checks the
    // same.
    const Case cases[] = {
        {"text in another letter case", [](auto& s) { s.userAgent.value = zul::string8_t("agent/1.0"); }, false},
        {"text one byte shorter", [](auto& s) { s.userAgent.value = zul::string8_t("Agent/1."); }, false},
        {"bytes differing in the last one", [](auto& s) { s.clientCertificate.value[2] = 4; }, false},
        {"bytes one shorter", [](auto& s) { s.clientCertificate.value.resize(2); }, false},
        {"the same bytes", [](auto&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        psc::Sandbox::ServerSettings a;
        a.userAgent.value = zul::string8_t("Agent/1.0");
        for (unsigned char byte : {1, 2, 3}) a.clientCertificate.value.push_back(byte);
        // The copy must own its text and bytes: if it shared them with a, each change would reach
        // both sides and the pair would stay equal.
        psc::Sandbox::ServerSettings b = a;
        c.change(b);
        EXPECT_EQ(h.Equal(a, b), c.equal);
    }
    Host h;
    psc::Sandbox::ServerSettings emptyA;
    psc::Sandbox::ServerSettings emptyB;
    // Empty text and bytes are equal to empty ones and are still traced as compared leaves.
    EXPECT_TRUE(h.Equal(emptyA, emptyB));
    EXPECT_TRUE(h.HasDetail(
        " field 'pex_settings_compatibility__Sandbox__ServerSettings.clientCertificate.ZRPRSS_Val.' equal=1"));
}

// The rules hold any-structures: their contents decide, by type first.
TEST(SettingsComparison, HeldStructuresAreComparedByTheirContents) {
    // tcp and udp both keep their defaults, so only their type tells them apart; the other two
    // differ from them by a single port range, 80 to 80.
    psc::Hips::TCP tcp;
    psc::Hips::UDP udp;
    psc::Hips::UDP otherUdp;
    psc::Hips::PortRange range;
    range.begin = 80;
    range.end = 80;
    otherUdp.remotePorts.push_back(range);
    psc::Hips::TCP otherTcp;
    otherTcp.localPorts.push_back(range);

    struct Case {
        const char* name;
        // An untyped pointer with its descriptor lets one table hold different protocol types. A
        // null pointer leaves that rule's holder empty.
        void* a;
        const zul::StructDescriptor* da;
        void* b;
        const zul::StructDescriptor* db;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", nullptr, nullptr, nullptr, nullptr, true},
        {"one empty", &udp, DescriptorOf<psc::Hips::UDP>(), nullptr, nullptr, false},
        {"the same protocol", &udp, DescriptorOf<psc::Hips::UDP>(), &udp, DescriptorOf<psc::Hips::UDP>(), true},
        {"another protocol", &tcp, DescriptorOf<psc::Hips::TCP>(), &udp, DescriptorOf<psc::Hips::UDP>(), false},
        {"the same protocol, other ports", &udp, DescriptorOf<psc::Hips::UDP>(), &otherUdp,
         DescriptorOf<psc::Hips::UDP>(), false},
        {"TCP, other ports in its UDP base part", &tcp, DescriptorOf<psc::Hips::TCP>(), &otherTcp,
         DescriptorOf<psc::Hips::TCP>(), false},
        {"TCP, the same", &otherTcp, DescriptorOf<psc::Hips::TCP>(), &otherTcp, DescriptorOf<psc::Hips::TCP>(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        psc::Hips::NetworkPacketRule a;
        psc::Hips::NetworkPacketRule b;
        if (c.a) a.protocol.attach(c.a, c.da, nullptr);
        if (c.b) b.protocol.attach(c.b, c.db, nullptr);
        EXPECT_EQ(h.Equal(a, b), c.equal);
        EXPECT_EQ(h.Equal(b, a), c.equal);
        EXPECT_TRUE(h.Exceptions().empty());
        // The held objects are locals of the test and are lent again by later cases, so both rules
        // let go of them before they are destroyed.
        a.protocol.release();
        b.protocol.release();
    }
}

TEST(SettingsComparison, ElementsOfAnyStructureContainers) {
    Host h;
    psc::IpAddressWithMask first;
    first.mask = 24;
    psc::IpAddressWithMask second;
    second.mask = 16;
    psc::Hips::NetworkAdapterBinding a;
    psc::Hips::NetworkAdapterBinding b;
    a.ipAddresses.resize(2);
    b.ipAddresses.resize(2);
    a.ipAddresses[0].attach(&first, DescriptorOf<psc::IpAddressWithMask>(), nullptr);
    b.ipAddresses[0].attach(&first, DescriptorOf<psc::IpAddressWithMask>(), nullptr);
    // Second elements empty on both sides.
    EXPECT_TRUE(h.Equal(a, b));
    // The held structure adds no step of its own to the path: its member mask follows the
    // element's index directly.
    EXPECT_TRUE(
        h.HasDetail(" field 'pex_settings_compatibility__Hips__NetworkAdapterBinding.ipAddresses.0.mask.' equal=1"));

    // One side's second element now holds a structure while the other's is still empty, which
    // counts as a difference until a gets the same one.
    b.ipAddresses[1].attach(&second, DescriptorOf<psc::IpAddressWithMask>(), nullptr);
    EXPECT_FALSE(h.Equal(a, b));
    a.ipAddresses[1].attach(&second, DescriptorOf<psc::IpAddressWithMask>(), nullptr);
    EXPECT_TRUE(h.Equal(a, b));
    // The first elements now hold masks 24 and 16, while the second elements still match.
    b.ipAddresses[0].attach(&second, DescriptorOf<psc::IpAddressWithMask>(), nullptr);
    EXPECT_FALSE(h.Equal(a, b));
    // By now second is held by three elements at once, and it lives on the stack, so all holders
    // are released before the vectors go.
    for (auto* v : {&a.ipAddresses, &b.ipAddresses})
        for (auto& element : *v) element.release();
}

TEST(SettingsComparison, DetailLevelOffBuildsNoTraceButAnswersTheSame) {
    Host h;
    // Only these two levels are accepted, so the zero line count at the end also shows that the
    // comparison writes nothing at either of them.
    h.tracer->AcceptLevels({300, 700});
    FileAvSettings a = TwoScanObjects();
    FileAvSettings b = TwoScanObjects();
    EXPECT_TRUE(h.Equal(a, b));
    // Flipping a's own value makes a difference whatever the member's default is.
    b.scanScope.value[0].recursive = !a.scanScope.value[0].recursive;
    EXPECT_FALSE(h.Equal(a, b));
    EXPECT_EQ(h.tracer->LineCount(), 0u);
}

// The path texts come from the heap: when it runs out the comparison answers unequal and keeps
// nothing.
TEST(SettingsComparison, ExhaustedHeapAnswersUnequalAndKeepsNothing) {
    namespace heap = platform::heap_control;
    Host h;
    FileAvSettings a = TwoScanObjects();
    FileAvSettings b = TwoScanObjects();
    // The baseline is taken once the host and both structures exist, so any later surplus belongs
    // to the comparison.
    const std::int64_t live = heap::LiveBlocks();
    bool failed = false;
    bool finished = false;
    // Each round makes a later allocation fail: k = 1 hits the first, k = 2 the second, and so on.
    // Once k lies beyond the last allocation the comparison makes, it runs undisturbed, answers
    // equal and ends the loop. The bound of 500 stops a comparison that never succeeds.
    for (std::uint64_t k = 1; k < 500 && !finished; ++k) {
        heap::FailAllocationNumber(k);
        const bool equal = h.Equal(a, b);
        // Zero switches the failure off before the checks run, so that it cannot hit an allocation
        // outside the comparison.
        heap::FailAllocationNumber(0);
        EXPECT_EQ(heap::LiveBlocks(), live) << "allocation " << k;
        (equal ? finished : failed) = true;
    }
    // Both outcomes must have occurred: without a failed round no allocation was really hit, and
    // without a finished one the unequal answers could have another cause than the heap.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(finished);
}

}  // namespace
