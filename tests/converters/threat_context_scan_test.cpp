// The context scan kind over a "Scan_ContextScan" profile of the host's task manager.
#include <gtest/gtest.h>

#include "converters/threat/context_scan_settings_converter.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace threat_test {
namespace {

using Converter = pex::ContextScanSettingsConverter;
using Settings = pex::ContextScan::Settings;

// Exercises the converter on a filled cScanSettings record and the profile data around it. Values
// go from the record through Read into Settings, are changed there, and return through Apply,
// which also works out the profile's level from them. The filling and the bulk expectations come
// from shared fixture helpers that must agree with each other, while this code covers levels,
// unusual stored values and failed applies. Tests that alter the record directly do so before the
// Read that should notice it.
class ContextScan : public ThreatScanTest {
protected:
    ContextScan() {
        cScanSettings scan;
        FillContextScanSettings(scan);
        cTmProfileData& data = AddScanProfile("Scan_ContextScan", "context_scan", scan.object());
        data.m_enabled = 1;
    }
    cScanSettings& Stored() { return *SettingsOf<cScanSettings>("Scan_ContextScan"); }

    // Holds the values that make an apply store level 2. Disinfection and the scan action keep
    // their initial values, as the level does not depend on them.
    static Settings Level2Preset() {
        Settings s{};
        s.scanFilter.value = V<pex::ContextScan::ScanFilter>(1);
        s.scanUnchangedObjects.value = false;
        auto& c = s.compoundFilesSettings;
        c.sizeLimits.enabled.value = false;
        c.sizeLimits.maxFileSize.value = 100;
        c.ordinaryArchivesScanMode.value = c.installationPackagesScanMode.value = c.officeArchivesScanMode.value =
            V<pex::ContextScan::CompoundFilesScanMode>(1);
        c.scanEmailFormats.value = false;
        c.scanPasswordProtectedFiles.value = false;
        s.timeLimits.enabled.value = true;
        s.timeLimits.maxTime.value = 180;
        s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<pex::ContextScan::HeuristicLevel>(1);
        s.useZenvik.value = s.useMorravel.value = true;
        return s;
    }
};

TEST_F(ContextScan, ReadsEveryFieldOfTheFilledProfileWithItsFlags) {
    const Settings s = Read<Converter>();
    ExpectFilledContextScanSettings(s);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ContextScan, AppliesEveryFieldWithItsFlagsAndLeavesTheEnabledStateAlone) {
    Settings s = Read<Converter>();
    // Each braced triple is value, mandatory, locked. The combinations vary between neighbouring
    // fields so that flags written to the wrong field are caught.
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
    Apply<Converter>(s);

    const cTmProfileData& data = DataOf("Scan_ContextScan");
    ExpectChangedContextScanStored(data, Stored());

    const Settings back = Read<Converter>();
    // The size was applied with {64, true, false}, yet reads back as locked only: those are the
    // flags of sizeLimits.enabled, which the limit shares.
    EXPECT_EQ(FlagsOf(back.compoundFilesSettings.sizeLimits.maxFileSize), kLocked);
    EXPECT_EQ(U(back.compoundFilesSettings.officeArchivesScanMode), 2u);
}

TEST_F(ContextScan, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(ContextScan, TheLevelTwoPresetIgnoresDisinfectionAndTheScanAction) {
    Settings s = Level2Preset();
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Scan_ContextScan").m_level, 2u);
    s.forceAdvancedDisinfection.value = true;
    s.scanAction.value = V<pex::ContextScan::ScanAction>(2);
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Scan_ContextScan").m_level, 2u);
    // One unit past the preset's 180 breaks the match, and the level drops from 2 to 1.
    s.timeLimits.maxTime.value = 181;
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Scan_ContextScan").m_level, 1u);
}

TEST_F(ContextScan, AnySwitchValueTurnsTheHeuristicOnAndAScriptLevelOutsideTheTableFailsTheRead) {
    // Both switches hold 2, which is neither 0 nor 1 but still counts as on, and since they are
    // equal nothing is reported.
    Stored().m_bEmulEnable = Stored().m_bEmulScriptEnable = 2;
    EXPECT_EQ(U(Read<Converter>().heuristicLevel), 2u);
    EXPECT_EQ(reports.Count(), 0u);

    // Unequal switches are reported without converting.
    Stored().m_bEmulScriptEnable = 0;
    Read<Converter>();
    EXPECT_EQ(reports.Count(), 1u);

    Stored().m_bEmulScriptEnable = 2;
    // The switches are made equal again first, so the failure can come only from the script value
    // 10.
    Stored().m_nEmulScriptValue = 10;
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
}

TEST_F(ContextScan, AMissingCompoundFlagsObjectFailsTheApplyWithoutASave) {
    Stored().m_compoundFlags.reset();
    // The read copes with the absent object, while the apply needs it. The valid changes below
    // must therefore not reach the record.
    Settings s = Read<Converter>();
    EXPECT_EQ(U(s.compoundFilesSettings.installationPackagesScanMode), 1u);  // no object: first mode
    s.scanFilter.value = V<pex::ContextScan::ScanFilter>(2);
    s.forceAdvancedDisinfection.value = false;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Stored().m_nScanFilter, 0u);
    EXPECT_EQ(Stored().m_bForceAdvancedDisinfection, 1u);
    EXPECT_EQ(DataOf("Scan_ContextScan").m_level, 0u);
    EXPECT_TRUE(TraceMentions("context_scan_settings_converter"));
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

TEST_F(ContextScan, TheForceAdvancedDisinfectionByteIsCopiedAsStored) {
    // The values 2 and 0xff show that the byte is not reduced to 0 or 1 in either direction.
    for (const std::uint8_t byte : {0, 1, 2, 0xff}) {
        SCOPED_TRACE(byte);
        Stored().m_bForceAdvancedDisinfection = byte;
        const Settings s = Read<Converter>();
        EXPECT_EQ(s.forceAdvancedDisinfection.value.Byte(), byte);
        Apply<Converter>(s);
        EXPECT_EQ(Stored().m_bForceAdvancedDisinfection, byte);
    }
}

}  // namespace
}  // namespace threat_test
