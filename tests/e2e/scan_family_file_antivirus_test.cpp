// File anti-virus through the loaded module: the "File_Monitoring" policy read, changed, applied.
#include "host_contract/settings_by_level_policy_state.h"
#include "scan_family_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace {

using namespace e2e;
using threat_test::U;
using threat_test::V;
using Settings = pex::FileAv::Settings;
// Checks the file anti-virus kind in both directions through the facade: a filled policy is read
// into a Settings structure, and a changed structure is applied back into profile data and a
// cOasSettings record. The fixture's constructor stores the filled data under the component type
// "oas" before each test body runs. Tests then read, edit and apply a structure and look at the
// policy the task manager keeps. Failure cases compare the policy's text and the write count from
// before the apply with those after it.
constexpr std::uint32_t kFileAv = 0x4b741d57u;

class FileAntivirusE2e : public ScanFamilyTest {
protected:
    FileAntivirusE2e() {
        cOasSettings oas;
        threat_test::FillOasSettings(oas);
        // The name goes to the local profile and "oas" keys the policy, which is why later checks
        // look up PolicyData("oas") but find the local profile as "File_Monitoring". The record is
        // a local variable, so the fixture must keep its own copy.
        AddScanProfile("File_Monitoring", "oas", oas.object(), threat_test::FillFileMonitoringData);
    }
    // Looks the record up on each call and throws when the policy is missing or holds a record of
    // another type, so a test can use the result without a null check.
    const cOasSettings& Stored() { return PolicySettings<cOasSettings>("oas"); }
};

TEST_F(FileAntivirusE2e, ReadsEveryFieldOfTheFilledPolicy) {
    threat_test::ExpectFilledFileAvSettings(Read<Settings>(kFileAv));
}

TEST_F(FileAntivirusE2e, AppliesAChangedStructureIntoThePolicyWithItsFlags) {
    Settings s = Read<Settings>(kFileAv);
    // The braces give value, mandatory, locked in that order: {false, false, true} has to come
    // back as a stored 0 with kLocked. The flag combinations vary between fields so that flags
    // taken from the wrong field show up.
    s.enabled = {false, false, true};
    s.sleepMode.schedule.to = {90, true, true};
    s.scanAction = {V<pex::FileAv::ScanAction>(0), true, false};  // try disinfect, then delete
    s.scanFilter = {V<pex::FileAv::ScanFilter>(2), true, true};
    s.scanScope.value[1].type = 5;
    s.scanScope.value[1].enabled = true;
    s.scanScope.mandatory = true;
    s.heuristicLevel = {V<pex::FileAv::HeuristicLevel>(3), false, true};
    s.heuristicOnlyLevel = {V<pex::FileAv::HeuristicLevel>(3), true, false};
    s.compoundFilesSettings.ordinaryArchivesScanMode = {V<pex::FileAv::CompoundFilesScanMode>(0), false, true};
    s.compoundFilesSettings.sizeLimits.enabled = {true, true, false};
    s.compoundFilesSettings.sizeLimits.maxFileSize = {77, false, false};
    s.useZenvik = {true, false, true};
    s.enableShutdownProtection = {false, true, true};
    // Taken before the apply, because building the fixture has already gone through the policy
    // store; a rise above this count belongs to the apply.
    const std::uint32_t writes = policies.PolicyWrites();
    ASSERT_EQ(Apply(kFileAv, s), 0u) << Failures();
    EXPECT_GT(policies.PolicyWrites(), writes);

    const cTmProfileData& data = PolicyData("oas");
    EXPECT_EQ(data.m_enabled, 0u);
    EXPECT_EQ(FlagsOf(data, data.m_enabled), kLocked);
    EXPECT_EQ(data.m_level, 1u);  // no preset
    // sleepMode.schedule.to is kept in the profile data, not in the settings record, so {90, true,
    // true} is checked here as 90 with kBoth.
    EXPECT_EQ(data.m_record161700.m_scheduleTo, 90u);
    EXPECT_EQ(FlagsOf(data.m_record161700, data.m_record161700.m_scheduleTo), kBoth);
    const cOasSettings& oas = Stored();
    // One scanAction value fans out into three switches: action 0 turns all of them on, and each
    // carries the action's own mandatory flag.
    for (const auto* f : {&oas.m_bTryDelete, &oas.m_bTryDeleteContainer, &oas.m_bTryDisinfect}) {
        EXPECT_EQ(*f, 1u);
        EXPECT_EQ(FlagsOf(oas, *f), kMandatory);
    }
    EXPECT_EQ(oas.m_nScanFilter, 2u);
    EXPECT_EQ(FlagsOf(oas, oas.m_nScanFilter), kBoth);
    ASSERT_EQ(oas.m_vScanObjects.size(), 2u);
    EXPECT_EQ(FlagsOf(oas, oas.m_vScanObjects), kBoth);
    EXPECT_EQ(oas.m_vScanObjects[1].m_nObjType, 10u);  // compatible 5
    EXPECT_EQ(oas.m_vScanObjects[1].m_bEnabled, 1u);
    // The two heuristic fields land in different members: heuristicLevel 3 gives the switch with
    // its locked flag, while heuristicOnlyLevel 3 gives the number 10 with its mandatory flag.
    EXPECT_EQ(oas.m_bEmulEnable, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bEmulEnable), kLocked);
    EXPECT_EQ(oas.m_nEmulValue, 10u);
    EXPECT_EQ(FlagsOf(oas, oas.m_nEmulValue), kMandatory);
    EXPECT_EQ(oas.m_bScanArchives, 0u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bScanArchives), kLocked);
    // Two fields share one pair: sizeLimits.enabled gives the 1 and maxFileSize the 77. The pair
    // has a single set of flags and takes those of enabled, so maxFileSize's empty flags are not
    // seen.
    EXPECT_EQ(oas.m_sizeLimit, (product::limit_pair{1, 77}));
    EXPECT_EQ(FlagsOf(oas, oas.m_sizeLimit), kMandatory);
    EXPECT_EQ(oas.m_bUseZenvik, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bUseZenvik), kLocked);
    EXPECT_EQ(oas.m_bShutdownProtection, 0u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bShutdownProtection), kBoth);
    // The local profile is not the policy: it keeps its values.
    EXPECT_EQ(tm.Find("File_Monitoring")->m_profile.m_data.m_enabled, 1u);

    // Reads through the facade again to check the reverse conversions, for example the stored
    // object type 10 coming back as 5.
    const Settings back = Read<Settings>(kFileAv);
    EXPECT_EQ(U(back.scanAction), 0u);
    EXPECT_EQ(U(back.scanFilter), 2u);
    EXPECT_EQ(U(back.heuristicOnlyLevel), 3u);
    EXPECT_EQ(back.scanScope.value[1].type, 5u);
}

TEST_F(FileAntivirusE2e, ReadApplyReadGivesTheSameStructure) {
    ExpectReadApplyReadGivesTheSameStructure<Settings>(kFileAv);
}

TEST_F(FileAntivirusE2e, AUserInterfaceApplyWithoutAPolicyStateServiceIsApplied) {
    // The host has no policy-state service and keeps no settings of any level: the policy counts
    // as not active, no preset can match, and the settings are applied with level 3.
    locator->Unregister(compatibility_layer::IPolicyState::kIid);
    zul::anydescrptr_t out;
    // Uses the UI source here, so the fixture's Read and Apply, which are tied to the Policy
    // source, cannot be used.
    ASSERT_EQ(Facade().GetSettings(kFileAv, out, pex::SettingsType::UI), 0u) << Failures();
    Settings s = *static_cast<const Settings*>(out.get());
    // Flips the value that was read, so the applied structure differs from the stored one whatever
    // the fill gave.
    s.useZenvik.value = !s.useZenvik.value;
    ASSERT_EQ(Facade().ApplySettings(Structure(kFileAv, s), pex::SettingsType::UI), 0u) << Failures();
    // A zero result alone would not show which way the level was chosen; the two trace lines show
    // that the policy state was asked for and that level 3 was used.
    EXPECT_TRUE(Traced(300, "[compatibility_layer::IsPolicyActive] "));
    EXPECT_TRUE(Traced(700, "basedOnLevel: 3"));

    zul::anydescrptr_t again;
    ASSERT_EQ(Facade().GetSettings(kFileAv, again, pex::SettingsType::UI), 0u) << Failures();
    EXPECT_EQ(Json(kFileAv, *static_cast<const Settings*>(again.get())), Json(kFileAv, s));
}

TEST_F(FileAntivirusE2e, AFailedApplyLeavesThePolicyUnchanged) {
    // Without the compound-files record the apply cannot finish. The reset has to come before
    // PolicyText below, since it changes the stored policy itself.
    MutablePolicySettings<cOasSettings>("oas").m_compoundFlags.reset();
    Settings s = Read<Settings>(kFileAv);
    // Two valid changes go along with the failing part, one for the record and one for the profile
    // data, so a partial write of either would alter the policy text.
    s.scanFilter.value = V<pex::FileAv::ScanFilter>(2);
    s.enabled.value = false;
    const std::string before = PolicyText("oas");
    const std::uint32_t writes = policies.PolicyWrites();
    EXPECT_EQ(Apply(kFileAv, s), 0xa07f0001u);
    EXPECT_EQ(policies.PolicyWrites(), writes);
    EXPECT_EQ(PolicyText("oas"), before);
}

}  // namespace
