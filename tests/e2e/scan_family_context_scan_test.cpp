// The context scan through the loaded module: the "Scan_ContextScan" policy read, changed,
// applied.
#include "scan_family_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace {

using namespace e2e;
using threat_test::U;
using threat_test::V;
using Settings = pex::ContextScan::Settings;
// Names the policy in facade calls; the stored policy is looked up by its component type,
// "context_scan".
constexpr std::uint32_t kContextScan = 0x9317f10fu;

class ContextScanE2e : public ScanFamilyTest {
protected:
    // Each test starts from the same filled policy, stored in an enabled profile.
    ContextScanE2e() {
        cScanSettings scan;
        threat_test::FillContextScanSettings(scan);
        AddScanProfile("Scan_ContextScan", "context_scan", scan.object(), [](cTmProfileData& d) { d.m_enabled = 1; });
    }
    // Looks the policy up at each call, so call it after an apply to see the applied values.
    const cScanSettings& Stored() { return PolicySettings<cScanSettings>("context_scan"); }
};

TEST_F(ContextScanE2e, ReadsEveryFieldOfTheFilledPolicy) {
    threat_test::ExpectFilledContextScanSettings(Read<Settings>(kContextScan));
}

TEST_F(ContextScanE2e, AppliesAChangedStructureIntoThePolicyWithItsFlags) {
    Settings s = Read<Settings>(kContextScan);
    // Each triple is a value and its two flags. All four flag combinations occur among the fields,
    // so flags that are dropped, swapped or taken from another field are likely to show in the
    // stored policy.
    s.forceAdvancedDisinfection = {false, false, true};
    s.scanAction = {V<pex::ContextScan::ScanAction>(0), true, false};
    s.scanFilter = {V<pex::ContextScan::ScanFilter>(0), false, true};
    s.scanUnchangedObjects = {true, true, false};
    auto& c = s.compoundFilesSettings;
    c.installationPackagesScanMode = {V<pex::ContextScan::CompoundFilesScanMode>(1), false, true};
    c.officeArchivesScanMode = {V<pex::ContextScan::CompoundFilesScanMode>(2), true, true};
    c.ordinaryArchivesScanMode = {V<pex::ContextScan::CompoundFilesScanMode>(0), true, false};
    c.scanEmailFormats = {false, false, true};
    c.scanPasswordProtectedFiles = {false, true, false};
    c.sizeLimits.enabled = {true, false, true};
    c.sizeLimits.maxFileSize = {64, true, false};  // its own flags are not applied
    s.timeLimits.enabled = {false, true, true};
    s.timeLimits.maxTime = {15, false, false};
    s.heuristicLevel = {V<pex::ContextScan::HeuristicLevel>(1), true, true};
    s.heuristicOnlyLevel = {V<pex::ContextScan::HeuristicLevel>(3), false, false};
    s.useMorravel = {false, false, false};
    s.useZenvik = {true, true, true};
    ASSERT_EQ(Apply(kContextScan, s), 0u) << Failures();

    const cTmProfileData& data = PolicyData("context_scan");
    threat_test::ExpectChangedContextScanStored(data, Stored());

    // A second read checks the opposite conversion: the mode set to 2 comes back as 2, while the
    // size limit comes back with kLocked and not with the flags given to it above.
    const Settings back = Read<Settings>(kContextScan);
    EXPECT_EQ(FlagsOf(back.compoundFilesSettings.sizeLimits.maxFileSize), kLocked);
    EXPECT_EQ(U(back.compoundFilesSettings.officeArchivesScanMode), 2u);
}

TEST_F(ContextScanE2e, ReadApplyReadGivesTheSameStructure) {
    ExpectReadApplyReadGivesTheSameStructure<Settings>(kContextScan);
}

TEST_F(ContextScanE2e, AMissingCompoundFlagsObjectFailsAndLeavesThePolicyUnchanged) {
    // Removed from the stored policy before the read, which still succeeds and falls back to mode
    // 1; only the apply needs the object.
    MutablePolicySettings<cScanSettings>("context_scan").m_compoundFlags.reset();
    Settings s = Read<Settings>(kContextScan);
    EXPECT_EQ(U(s.compoundFilesSettings.installationPackagesScanMode), 1u);  // no object: first mode
    // Neither change concerns the compound file settings, so an apply that wrote fields before
    // finding the object missing would leave a trace in the policy.
    s.scanFilter.value = V<pex::ContextScan::ScanFilter>(2);
    s.forceAdvancedDisinfection.value = false;
    // Both are taken after the object is removed and just before the apply. The text shows a
    // changed value, and the counter also catches a write that leaves the text the same.
    const std::string before = PolicyText("context_scan");
    const std::uint32_t writes = policies.PolicyWrites();
    EXPECT_EQ(Apply(kContextScan, s), 0xa07f0001u);
    EXPECT_EQ(policies.PolicyWrites(), writes);
    EXPECT_EQ(PolicyText("context_scan"), before);
}

}  // namespace
