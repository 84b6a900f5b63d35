// The context scan through the loaded module: the "Scan_ContextScan" policy read, changed,
// applied.
#include "scan_family_fixture.h"

namespace {

using namespace e2e;
using threat_test::U;
using threat_test::V;
using Settings = pex::ContextScan::Settings;
constexpr std::uint32_t kContextScan = 0x9317f10fu;

class ContextScanE2e : public ScanFamilyTest {
protected:
    ContextScanE2e() {
        cScanSettings scan;
        threat_test::FillContextScanSettings(scan);
        AddScanProfile("Scan_ContextScan", "context_scan", scan.object(), [](cTmProfileData& d) { d.m_enabled = 1; });
    }
    const cScanSettings& Stored() { return PolicySettings<cScanSettings>("context_scan"); }
};

TEST_F(ContextScanE2e, ReadsEveryFieldOfTheFilledPolicy) {
    threat_test::ExpectFilledContextScanSettings(Read<Settings>(kContextScan));
}

TEST_F(ContextScanE2e, AppliesAChangedStructureIntoThePolicyWithItsFlags) {
    Settings s = Read<Settings>(kContextScan);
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
    EXPECT_EQ(data.m_enabled, 1u);
    EXPECT_EQ(data.m_level, 1u);
    EXPECT_EQ(FlagsOf(data, data.m_level), kLocked);  // scanFilter's
    const cScanSettings& scan = Stored();
    EXPECT_EQ(scan.m_bForceAdvancedDisinfection, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bForceAdvancedDisinfection), kLocked);
    EXPECT_EQ(scan.m_bTryDisinfect, 1u);
    EXPECT_EQ(scan.m_bTryDelete, 1u);
    EXPECT_EQ(scan.m_bTryDeleteContainer, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bTryDeleteContainer), kMandatory);
    EXPECT_EQ(scan.m_nScanFilter, 1u);  // compatible 0
    EXPECT_EQ(FlagsOf(scan, scan.m_nScanFilter), kLocked);
    EXPECT_EQ(scan.m_bScanUnchanged, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanUnchanged), kMandatory);
    EXPECT_EQ(scan.m_bScanInstallPackages, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanInstallPackages), kLocked);
    EXPECT_EQ(scan.m_bScanOffice, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanOffice), kBoth);
    EXPECT_EQ(scan.m_bScanArchives, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanArchives), kMandatory);
    const auto* flags = tessel::RecordCast<cCompoundScanFlags>(scan.m_compoundFlags.get());
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->m_bInstallPackages, 0u);
    EXPECT_EQ(flags->m_bOffice, 1u);
    EXPECT_EQ(flags->m_bArchives, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_compoundFlags), kMandatory);
    EXPECT_EQ(scan.m_bScanMailBases, 0u);
    EXPECT_EQ(scan.m_bScanPlainMail, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanPlainMail), kLocked);
    EXPECT_EQ(scan.m_bScanPasswordProtected, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanPasswordProtected), kMandatory);
    EXPECT_EQ(scan.m_sizeLimit, (product::limit_pair{1, 64}));
    EXPECT_EQ(FlagsOf(scan, scan.m_sizeLimit), kLocked);
    EXPECT_EQ(scan.m_timeLimit, (product::limit_pair{0, 15}));
    EXPECT_EQ(FlagsOf(scan, scan.m_timeLimit), kBoth);
    EXPECT_EQ(scan.m_bEmulEnable, 1u);
    EXPECT_EQ(scan.m_bEmulScriptEnable, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bEmulScriptEnable), kBoth);
    EXPECT_EQ(scan.m_nEmulValue, 10u);
    EXPECT_EQ(scan.m_nEmulScriptValue, 5u);
    EXPECT_EQ(FlagsOf(scan, scan.m_nEmulValue), kNone);
    EXPECT_EQ(scan.m_bUseMorravel, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bUseMorravel), kNone);
    EXPECT_EQ(scan.m_bUseZenvik, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bUseZenvik), kBoth);
    // The scan action word is not the context scan's.
    EXPECT_EQ(scan.m_nScanAction, 4u);

    const Settings back = Read<Settings>(kContextScan);
    EXPECT_EQ(FlagsOf(back.compoundFilesSettings.sizeLimits.maxFileSize), kLocked);
    EXPECT_EQ(U(back.compoundFilesSettings.officeArchivesScanMode), 2u);
}

TEST_F(ContextScanE2e, ReadApplyReadGivesTheSameStructure) {
    ExpectReadApplyReadGivesTheSameStructure<Settings>(kContextScan);
}

TEST_F(ContextScanE2e, AMissingCompoundFlagsObjectFailsAndLeavesThePolicyUnchanged) {
    MutablePolicySettings<cScanSettings>("context_scan").m_compoundFlags.reset();
    Settings s = Read<Settings>(kContextScan);
    EXPECT_EQ(U(s.compoundFilesSettings.installationPackagesScanMode), 1u);  // no object: first mode
    s.scanFilter.value = V<pex::ContextScan::ScanFilter>(2);
    s.forceAdvancedDisinfection.value = false;
    const std::string before = PolicyText("context_scan");
    const std::uint32_t writes = policies.PolicyWrites();
    EXPECT_EQ(Apply(kContextScan, s), 0xa07f0001u);
    EXPECT_EQ(policies.PolicyWrites(), writes);
    EXPECT_EQ(PolicyText("context_scan"), before);
}

}  // namespace
