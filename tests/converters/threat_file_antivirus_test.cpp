// The file anti-virus kind over a "File_Monitoring" profile of the host's task manager.
#include <gtest/gtest.h>

#include "converters/threat/file_antivirus_settings_converter.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace threat_test {
namespace {

using Converter = pex::FileAntivirusSettingsConverter;
using Settings = pex::FileAv::Settings;

// Checks the converter across the three places its settings live: the profile's enabled state and
// level, the sleep mode record inside the profile data, and the cOasSettings record with its scan
// objects and compound flags object. Most tests read the filled profile, change some compatible
// fields, apply them, and inspect the stored words or read them back. Several compatible values
// share a stored word or a single pair of flags, so a round trip need not return exactly what was
// applied. Failure tests compare against the filled values to show that nothing was saved.
class FileAntivirus : public ThreatScanTest {
protected:
    FileAntivirus() {
        cOasSettings oas;
        FillOasSettings(oas);
        // AddScanProfile hands back the profile data it created, and the second helper fills the
        // parts outside the settings record, such as the enabled state and the sleep mode.
        FillFileMonitoringData(AddScanProfile("File_Monitoring", "oas", oas.object()));
    }
    cOasSettings& Stored() { return *SettingsOf<cOasSettings>("File_Monitoring"); }

    // The level-3 preset, with its three scan objects.
    static Settings Level3Preset() {
        Settings s{};
        s.scanMode.value = V<pex::FileAv::ScanMode>(0);
        s.scanFilter.value = V<pex::FileAv::ScanFilter>(0);
        const std::uint32_t types[] = {4, 6, 5};
        const bool recursive[] = {true, true, false};
        // Index i pairs the two arrays: object 0 is type 4 and recursive, object 1 is type 6 and
        // recursive, object 2 is type 5 and not recursive.
        for (int i = 0; i < 3; ++i) {
            pex::FileAv::ScanObject o;
            o.enabled = true;
            o.type = types[i];
            o.recursive = recursive[i];
            o.noEnvExpand = false;
            o.followSymLinks = true;
            s.scanScope.value.push_back(o);
        }
        s.useZenvik.value = s.useMorravel.value = true;
        s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<pex::FileAv::HeuristicLevel>(3);
        s.scanUnchangedObjects.value = true;
        auto& c = s.compoundFilesSettings;
        c.backgroundCheck.enabled.value = false;
        c.backgroundCheck.minFileSize.value = 0;
        c.sizeLimits.enabled.value = false;
        c.sizeLimits.maxFileSize.value = 8;
        c.ordinaryArchivesScanMode.value = V<pex::FileAv::CompoundFilesScanMode>(1);
        c.installationPackagesScanMode.value = V<pex::FileAv::CompoundFilesScanMode>(1);
        c.officeArchivesScanMode.value = V<pex::FileAv::CompoundFilesScanMode>(2);
        c.scanEmailFormats.value = true;
        s.enableShutdownProtection.value = true;
        s.terminateContainerForUncurableObjects.value = false;
        s.excludeOpenFromContainerTrustedLayer.value = false;
        s.scanAction.value = V<pex::FileAv::ScanAction>(1);
        s.detectBehavior.value = V<pex::FileAv::DetectBehavior>(4);
        return s;
    }
};

TEST_F(FileAntivirus, ReadsEveryFieldOfTheFilledProfileWithItsFlags) {
    const Settings s = Read<Converter>();
    ExpectFilledFileAvSettings(s);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(FileAntivirus, AppliesEveryFieldWithItsFlagsAndTheReadGivesItBack) {
    // Starting from a read keeps what is not set below, such as the paths of the scan objects,
    // which are expected unchanged after the apply.
    Settings s = Read<Converter>();
    s.enabled = {false, false, true};
    s.sleepMode.schedule.enabled = {false, true, false};
    s.sleepMode.schedule.from = {30, false, true};
    s.sleepMode.schedule.to = {90, true, true};
    s.sleepMode.apps.enabled = {true, true, false};
    s.sleepMode.apps.apps.value.clear();
    s.sleepMode.apps.apps.value.push_back(pex::FileAv::SleepModeApp{Text16("E:\\game.exe")});
    s.sleepMode.apps.apps.mandatory = false;
    s.sleepMode.apps.apps.locked = true;
    s.scanAction = {V<pex::FileAv::ScanAction>(0), true, false};
    s.scanMode = {V<pex::FileAv::ScanMode>(5), false, true};
    s.scanFilter = {V<pex::FileAv::ScanFilter>(2), true, true};
    s.scanScope.value[1].type = 5;
    s.scanScope.value[1].enabled = true;
    // Only the mandatory flag is set here; the locked flag stays from the filled profile, which is
    // why the stored list is expected to have both.
    s.scanScope.mandatory = true;
    // The flags of this field go to the two on/off switches, and those of heuristicOnlyLevel go to
    // the two stored level values, so the pairs are made different.
    s.heuristicLevel = {V<pex::FileAv::HeuristicLevel>(3), false, true};
    s.heuristicOnlyLevel = {V<pex::FileAv::HeuristicLevel>(3), true, false};
    s.scanUnchangedObjects = {true, false, true};
    auto& c = s.compoundFilesSettings;
    c.installationPackagesScanMode = {V<pex::FileAv::CompoundFilesScanMode>(1), true, false};
    c.ordinaryArchivesScanMode = {V<pex::FileAv::CompoundFilesScanMode>(0), false, true};
    c.officeArchivesScanMode = {V<pex::FileAv::CompoundFilesScanMode>(2), true, true};
    c.backgroundCheck.enabled = {false, false, true};
    c.backgroundCheck.minFileSize = {2048, true, false};  // its own flags are not applied
    c.sizeLimits.enabled = {true, true, false};
    c.sizeLimits.maxFileSize = {77, false, false};
    c.scanEmailFormats = {false, false, true};
    s.useMorravel = {false, true, false};
    s.useZenvik = {true, false, true};
    s.detectBehavior = {V<pex::FileAv::DetectBehavior>(8), true, true};
    s.enableShutdownProtection = {false, true, true};
    // This switch and the next are bits of one stored word. False clears 0x4, and the true below
    // sets 0x2; the second one is written last, so the word ends up locked only.
    s.terminateContainerForUncurableObjects = {false, true, false};
    s.excludeOpenFromContainerTrustedLayer = {true, false, true};
    Apply<Converter>(s);

    const cTmProfileData& data = DataOf("File_Monitoring");
    EXPECT_EQ(data.m_enabled, 0u);
    EXPECT_EQ(FlagsOf(data, data.m_enabled), kLocked);
    EXPECT_EQ(data.m_level, 1u);                    // no preset
    EXPECT_EQ(FlagsOf(data, data.m_level), kBoth);  // scanFilter's
    const cTmSleepMode& sleep = data.m_record161700;
    EXPECT_EQ(sleep.m_scheduleEnabled, 0u);
    EXPECT_EQ(FlagsOf(sleep, sleep.m_scheduleEnabled), kMandatory);
    EXPECT_EQ(sleep.m_scheduleFrom, 30u);
    EXPECT_EQ(FlagsOf(sleep, sleep.m_scheduleFrom), kLocked);
    EXPECT_EQ(sleep.m_scheduleTo, 90u);
    EXPECT_EQ(FlagsOf(sleep, sleep.m_scheduleTo), kBoth);
    EXPECT_EQ(sleep.m_appsEnabled, 1u);
    EXPECT_EQ(FlagsOf(sleep, sleep.m_appsEnabled), kMandatory);
    ASSERT_EQ(sleep.m_entries.size(), 1u);
    EXPECT_EQ(Text(sleep.m_entries[0].m_text), "E:\\game.exe");
    EXPECT_EQ(FlagsOf(sleep, sleep.m_entries), kLocked);

    const cOasSettings& oas = Stored();
    // Action 0 turns on all three try switches, and each of them takes the flags of scanAction.
    EXPECT_EQ(oas.m_bTryDelete, 1u);
    EXPECT_EQ(oas.m_bTryDeleteContainer, 1u);
    EXPECT_EQ(oas.m_bTryDisinfect, 1u);
    for (const auto* f : {&oas.m_bTryDelete, &oas.m_bTryDeleteContainer, &oas.m_bTryDisinfect})
        EXPECT_EQ(FlagsOf(oas, *f), kMandatory);
    // Stored and compatible numbers differ here: scan mode 5 is written as 6.
    EXPECT_EQ(oas.m_nWorkingMode, 6u);
    EXPECT_EQ(FlagsOf(oas, oas.m_nWorkingMode), kLocked);
    EXPECT_EQ(oas.m_nScanFilter, 2u);
    EXPECT_EQ(FlagsOf(oas, oas.m_nScanFilter), kBoth);
    ASSERT_EQ(oas.m_vScanObjects.size(), 2u);
    EXPECT_EQ(FlagsOf(oas, oas.m_vScanObjects), kBoth);
    const cScanObjectRecord& o0 = oas.m_vScanObjects[0];
    // The compatible type 4 becomes stored type 8 with the type flag set; in the next object type
    // 5 becomes 10, also with the flag.
    EXPECT_EQ(o0.m_nObjType, 8u);
    EXPECT_EQ(Text(o0.m_strObjPath), "C:\\");
    EXPECT_EQ(o0.m_bEnabled, 1u);
    EXPECT_EQ(o0.m_bRecursive, 1u);
    EXPECT_EQ(o0.m_bFollowLinks, 1u);
    EXPECT_EQ(o0.m_bNoEnvExpand, 0u);
    EXPECT_EQ(o0.m_bTypeFlag, 1u);  // compatible type 4
    EXPECT_EQ(o0.m_nFurther, 1u);
    const cScanObjectRecord& o1 = oas.m_vScanObjects[1];
    EXPECT_EQ(o1.m_nObjType, 10u);  // compatible 5
    EXPECT_EQ(o1.m_bEnabled, 1u);
    EXPECT_EQ(o1.m_bNoEnvExpand, 1u);
    EXPECT_EQ(o1.m_bTypeFlag, 1u);

    EXPECT_EQ(oas.m_bEmulEnable, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bEmulEnable), kLocked);
    // One compatible level feeds two tables: level 3 is 10 for the main value but 5 for the script
    // value.
    EXPECT_EQ(oas.m_nEmulValue, 10u);
    EXPECT_EQ(FlagsOf(oas, oas.m_nEmulValue), kMandatory);
    EXPECT_EQ(oas.m_bEmulScriptEnable, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bEmulScriptEnable), kLocked);
    EXPECT_EQ(oas.m_nEmulScriptValue, 5u);
    EXPECT_EQ(FlagsOf(oas, oas.m_nEmulScriptValue), kMandatory);
    EXPECT_EQ(oas.m_bScanUnchanged, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bScanUnchanged), kLocked);
    // A scan mode is spread over a switch here and a bit in the compound flags object. Mode 0
    // gives 0 and 0 (archives), mode 1 gives 1 and 0 (installation packages), and mode 2 gives 1
    // and 1 (office).
    EXPECT_EQ(oas.m_bScanInstallPackages, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bScanInstallPackages), kMandatory);
    EXPECT_EQ(oas.m_bScanArchives, 0u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bScanArchives), kLocked);
    EXPECT_EQ(oas.m_bScanOffice, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bScanOffice), kBoth);
    const auto* flags = tessel::RecordCast<cCompoundScanFlags>(oas.m_compoundFlags.get());
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->m_bInstallPackages, 0u);
    EXPECT_EQ(flags->m_bOffice, 1u);
    EXPECT_EQ(flags->m_bArchives, 0u);
    // The whole object has a single pair of flags. It is not a union of the three modes' flags,
    // since that would be both mandatory and locked.
    EXPECT_EQ(FlagsOf(oas, oas.m_compoundFlags), kLocked);
    // The single scanEmailFormats switch writes both mail switches, with the same flags.
    EXPECT_EQ(oas.m_bScanMailBases, 0u);
    EXPECT_EQ(oas.m_bScanPlainMail, 0u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bScanMailBases), kLocked);
    EXPECT_EQ(FlagsOf(oas, oas.m_bScanPlainMail), kLocked);
    // The pair is the on/off state followed by the size. The 2048 is kept although the check is
    // off, and the flags are those of the on/off field.
    EXPECT_EQ(oas.m_backgroundCheck, (product::limit_pair{0, 2048}));
    EXPECT_EQ(FlagsOf(oas, oas.m_backgroundCheck), kLocked);
    EXPECT_EQ(oas.m_sizeLimit, (product::limit_pair{1, 77}));
    EXPECT_EQ(FlagsOf(oas, oas.m_sizeLimit), kMandatory);
    EXPECT_EQ(oas.m_bUseMorravel, 0u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bUseMorravel), kMandatory);
    EXPECT_EQ(oas.m_bUseZenvik, 1u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bUseZenvik), kLocked);
    EXPECT_EQ(oas.m_nScanAction, 7u);                        // detectBehavior 8
    EXPECT_EQ(FlagsOf(oas, oas.m_nScanAction), kMandatory);  // scanAction's
    EXPECT_EQ(oas.m_nAction3Marker, 0u);
    // The marker is written along with the action word even when it is 0, and it too takes
    // scanAction's flags.
    EXPECT_EQ(FlagsOf(oas, oas.m_nAction3Marker), kMandatory);
    EXPECT_EQ(oas.m_bShutdownProtection, 0u);
    EXPECT_EQ(FlagsOf(oas, oas.m_bShutdownProtection), kBoth);
    // Bit 0x4 cleared, 0x2 set, 0x10 kept; the word ends with the flags of the last bit written.
    EXPECT_EQ(oas.m_nContainerFlags, 0x2u | 0x10u);
    EXPECT_EQ(FlagsOf(oas, oas.m_nContainerFlags), kLocked);

    // Read back: the structure as applied, but for the flags the product does not keep apart.
    const Settings back = Read<Converter>();
    EXPECT_EQ(U(back.scanAction), 0u);
    EXPECT_EQ(U(back.scanMode), 5u);
    EXPECT_EQ(U(back.compoundFilesSettings.officeArchivesScanMode), 2u);
    EXPECT_EQ(U(back.detectBehavior), 8u);
    // Applied as mandatory only, this comes back as locked only, because the stored pair has room
    // for the flags of backgroundCheck.enabled alone.
    EXPECT_EQ(FlagsOf(back.compoundFilesSettings.backgroundCheck.minFileSize), kLocked);
}

TEST_F(FileAntivirus, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    const Settings second = Read<Converter>();
    const std::string json = Json<Converter>(first);
    // Guards the comparison below: two dumps that both lacked this text would still be equal.
    EXPECT_NE(json.find("ZRPRSS_Mnd"), std::string::npos) << json;
    EXPECT_EQ(json, Json<Converter>(second));
}

// A stored switch word the compatible switch cannot show (2 reads as off) survives an unchanged
// apply; a switch that the apply turns on, or an object that is not the stored one, writes 1 or 0.
TEST_F(FileAntivirus, AnUnchangedApplyKeepsScanObjectSwitchWordsAsStored) {
    cScanObjectRecord& stored = Stored().m_vScanObjects[1];
    stored.m_bEnabled = 2;
    stored.m_bRecursive = 2;
    stored.m_bFollowLinks = 2;
    stored.m_nFurther = 7;  // no compatible switch shows it
    Settings s = Read<Converter>();
    // The steps below mean something only if the stored 2 is shown as off, so the test stops here
    // otherwise.
    ASSERT_FALSE(s.scanScope.value[1].enabled);
    Apply<Converter>(s);
    // Fetched anew rather than through the earlier reference, since an apply may replace the
    // list's elements.
    const cScanObjectRecord& kept = Stored().m_vScanObjects[1];
    EXPECT_EQ(kept.m_bEnabled, 2u);
    EXPECT_EQ(kept.m_bRecursive, 2u);
    EXPECT_EQ(kept.m_bFollowLinks, 2u);
    EXPECT_EQ(kept.m_nFurther, 7u);

    // Only this switch changes, so only its word is rewritten: 2 becomes 1, while the recursion
    // word next to it stays 2.
    s.scanScope.value[1].enabled = true;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vScanObjects[1].m_bEnabled, 1u);
    EXPECT_EQ(Stored().m_vScanObjects[1].m_bRecursive, 2u);

    // Another object in its place: its words are written from its switches.
    Stored().m_vScanObjects[1].m_bRecursive = 2;
    s = Read<Converter>();
    // A different path means the entry no longer matches the stored one. Recursion, read as off
    // from 2, is then written as 0 instead of being kept.
    s.scanScope.value[1].path = zul::string16_t(u"D:\\other");
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vScanObjects[1].m_bRecursive, 0u);
}

// One stored combination with the compatible action it reads as. The report is the text of the
// condition expected to be reported, or null when the combination is consistent.
struct ScanActionCase {
    std::uint32_t tryDisinfect, tryDelete, tryDeleteContainer, action;
    std::uint32_t expected;
    const char* report;
};

TEST_F(FileAntivirus, ReadsTheScanActionFromTheTrySwitchesAndTheActionWord) {
    // An action word of 0 gives action 3 whatever the try switches say. Otherwise disinfect with
    // delete gives 0, disinfect alone gives 1, and no disinfect gives 2. Contradictory switches
    // still convert but leave a report: {0, 1, 1, 4} reads as 2 and reports that delete is on
    // without disinfect.
    const ScanActionCase cases[] = {
        {1, 1, 1, 4, 0, nullptr},
        {1, 0, 0, 4, 1, nullptr},
        {0, 0, 0, 4, 2, nullptr},
        {0, 1, 1, 4, 2, "tryDisinfect || !tryDelete"},
        {0, 0, 0, 0, 3, nullptr},
        {1, 1, 1, 0, 3, "!tryDisinfect"},
        {1, 1, 0, 4, 0, "tryDeleteContainer == tryDelete"},
    };
    for (const ScanActionCase& c : cases) {
        SCOPED_TRACE(c.expected);
        // A condition that has already been reported stays silent on later reads, so the gates are
        // reopened for every case; otherwise an earlier case could hide a later report.
        zul::detail::ResetReportGatesForTesting();
        reports.Clear();
        cOasSettings& oas = Stored();
        oas.m_bTryDisinfect = c.tryDisinfect;
        oas.m_bTryDelete = c.tryDelete;
        oas.m_bTryDeleteContainer = c.tryDeleteContainer;
        oas.m_nScanAction = c.action;
        EXPECT_EQ(U(Read<Converter>().scanAction), c.expected);
        // A second read reports nothing more.
        EXPECT_EQ(U(Read<Converter>().scanAction), c.expected);
        // The whole list is compared after both reads, so a repeated report would fail just as a
        // missing one does.
        EXPECT_EQ(reports.Texts(), c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
    }
}

TEST_F(FileAntivirus, ScanActionThreeWritesTheReportOnlyMarkerAndIgnoresDetectBehavior) {
    Settings s = Read<Converter>();
    s.scanAction.value = V<pex::FileAv::ScanAction>(3);
    // A value that would otherwise choose the action word; with scan action 3 the word is 0
    // regardless.
    s.detectBehavior.value = V<pex::FileAv::DetectBehavior>(6);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_nScanAction, 0u);
    EXPECT_EQ(Stored().m_nAction3Marker, 15u);
    EXPECT_EQ(Stored().m_bTryDisinfect, 0u);
    EXPECT_EQ(Stored().m_bTryDelete, 0u);
    EXPECT_EQ(U(Read<Converter>().scanAction), 3u);

    // Leaving action 3 must also clear the marker, which goes from 15 back to 0.
    s.scanAction.value = V<pex::FileAv::ScanAction>(1);
    s.detectBehavior.value = V<pex::FileAv::DetectBehavior>(7);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_nScanAction, 3u);
    EXPECT_EQ(Stored().m_nAction3Marker, 0u);
    // Applied as 7 but read as 3: both compatible values lead to stored word 3, and the read can
    // return only one of them.
    EXPECT_EQ(U(Read<Converter>().detectBehavior), 3u);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(FileAntivirus, HeuristicLevelIsTheSwitchAndTheOnlyLevelIsWhatIsWritten) {
    Settings s = Read<Converter>();
    // The two levels differ on purpose. The stored 10 and 5 belong to level 3, so level 2 serves
    // only to turn the switches on.
    s.heuristicLevel.value = V<pex::FileAv::HeuristicLevel>(2);
    s.heuristicOnlyLevel.value = V<pex::FileAv::HeuristicLevel>(3);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_bEmulEnable, 1u);
    EXPECT_EQ(Stored().m_bEmulScriptEnable, 1u);
    EXPECT_EQ(Stored().m_nEmulValue, 10u);
    EXPECT_EQ(Stored().m_nEmulScriptValue, 5u);

    // Level 0 turns both switches off but leaves the stored values, so the read still gives 3 as
    // the only level.
    s.heuristicLevel.value = V<pex::FileAv::HeuristicLevel>(0);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_bEmulEnable, 0u);
    EXPECT_EQ(Stored().m_bEmulScriptEnable, 0u);
    const Settings back = Read<Converter>();
    EXPECT_EQ(U(back.heuristicLevel), 0u);
    EXPECT_EQ(U(back.heuristicOnlyLevel), 3u);
}

TEST_F(FileAntivirus, AFailedApplyLeavesTheStoredProfileUnchanged) {
    Settings s = Read<Converter>();
    // This and the filter are valid changes. They would show up in the profile if the apply saved
    // anything before reaching the bad level.
    s.enabled.value = false;
    s.scanFilter.value = V<pex::FileAv::ScanFilter>(2);
    // A level of 0 is in no table's compatible column.
    s.heuristicOnlyLevel.value = V<pex::FileAv::HeuristicLevel>(0);
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(DataOf("File_Monitoring").m_enabled, 1u);
    EXPECT_EQ(Stored().m_nScanFilter, 0u);
    EXPECT_EQ(Stored().m_nEmulValue, 3u);
    EXPECT_TRUE(
        TraceMentions("Unsupported value \"0\" for conversion[enum "
                      "pex_settings_compatibility::FileAv::HeuristicLevel -> unsigned int]"));

    // Without the compound flags object the apply stops there, and nothing is saved either.
    Stored().m_compoundFlags.reset();
    // Reading again brings back a valid heuristic level, so the missing object is the only thing
    // left to fail on.
    s = Read<Converter>();
    s.enabled.value = false;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(DataOf("File_Monitoring").m_enabled, 1u);
    EXPECT_TRUE(TraceMentions("file_antivirus_settings_converter"));
    // One report for the conversion miss, one for the missing object.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

TEST_F(FileAntivirus, ASecondModeReadsBackAsTheFirstWhenUnchangedObjectsAreNotScanned) {
    Settings s = Read<Converter>();
    s.compoundFilesSettings.officeArchivesScanMode.value = V<pex::FileAv::CompoundFilesScanMode>(2);
    s.scanUnchangedObjects.value = false;
    Apply<Converter>(s);
    // The store does keep the second mode, but the read shows it only while unchanged objects are
    // scanned, so turning that switch off makes 2 come back as 1.
    EXPECT_EQ(tessel::RecordCast<cCompoundScanFlags>(Stored().m_compoundFlags.get())->m_bOffice, 1u);
    EXPECT_EQ(U(Read<Converter>().compoundFilesSettings.officeArchivesScanMode), 1u);
}

TEST_F(FileAntivirus, TheLevelIsThatOfTheMatchingPresetAndOneExtraScanObjectMakesItOne) {
    Settings s = Level3Preset();
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("File_Monitoring").m_level, 3u);
    // Flags, the enabled state, the action, the sleep mode and detectBehavior are not compared.
    s.scanFilter.locked = true;
    s.enabled.value = false;
    s.scanAction.value = V<pex::FileAv::ScanAction>(2);
    s.detectBehavior.value = V<pex::FileAv::DetectBehavior>(1);
    s.sleepMode.schedule.enabled.value = true;
    // The level stays 3 after all these changes, but its flags follow scanFilter, so it becomes
    // locked.
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("File_Monitoring").m_level, 3u);
    EXPECT_EQ(FlagsOf(DataOf("File_Monitoring"), DataOf("File_Monitoring").m_level), kLocked);

    // A copy of the first object makes four instead of three. The list no longer equals the
    // preset's, and the level becomes 1, the value used when no preset matches.
    s.scanScope.value.push_back(s.scanScope.value[0]);
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("File_Monitoring").m_level, 1u);

    // Turns the level 3 preset into the level 0 one by changing only what differs; the scan
    // objects and the remaining switches stay the same.
    s = Level3Preset();
    s.scanFilter.value = V<pex::FileAv::ScanFilter>(1);
    s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<pex::FileAv::HeuristicLevel>(1);
    s.scanUnchangedObjects.value = false;
    s.compoundFilesSettings.sizeLimits.enabled.value = true;
    s.compoundFilesSettings.ordinaryArchivesScanMode.value = V<pex::FileAv::CompoundFilesScanMode>(0);
    s.compoundFilesSettings.installationPackagesScanMode.value = V<pex::FileAv::CompoundFilesScanMode>(0);
    s.compoundFilesSettings.officeArchivesScanMode.value = V<pex::FileAv::CompoundFilesScanMode>(1);
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("File_Monitoring").m_level, 0u);
}

TEST_F(FileAntivirus, AnEmptyApplicationListIsWrittenWithTheListsFlags) {
    Settings s = Read<Converter>();
    s.sleepMode.apps.apps.value.clear();
    s.sleepMode.apps.apps.mandatory = true;
    s.sleepMode.apps.apps.locked = true;
    Apply<Converter>(s);
    // The flags belong to the list and not to its entries, so they have to survive when there are
    // no entries to carry them.
    const cTmSleepMode& sleep = DataOf("File_Monitoring").m_record161700;
    EXPECT_EQ(sleep.m_entries.size(), 0u);
    EXPECT_EQ(FlagsOf(sleep, sleep.m_entries), kBoth);
    EXPECT_EQ(FlagsOf(Read<Converter>().sleepMode.apps.apps), kBoth);
}

TEST_F(FileAntivirus, AnAllocationFailureWhileApplyingLeavesTheStoreUnsavedAndTheNextApplyWhole) {
    Settings s = Read<Converter>();
    s.scanFilter.value = V<pex::FileAv::ScanFilter>(2);
    s.scanScope.value.push_back(s.scanScope.value[0]);
    s.sleepMode.apps.apps.value.push_back(pex::FileAv::SleepModeApp{Text16("F:\\more.exe")});
    int failures = 0;
    // Each round makes a later allocation fail, so the apply is interrupted at every step in turn.
    // The loop ends at the first k that the call completes without failing.
    for (std::uint64_t k = 1; k < 400; ++k) {
        // A fresh store for each round keeps leftovers of an interrupted apply out of the next
        // one.
        auto store = StoreFor<Converter>();
        const zul::anydescrptr_t object = compatibility_layer::CreateSettingsObject(locator.get(), 0x4b741d57);
        *static_cast<Settings*>(object.get()) = s;
        // Armed only after the store and the settings object exist, so k counts allocations made
        // from the call onwards and not those of the preparation.
        root.FailAllocationNumber(k);
        bool failed = false;
        try {
            pex::ApplySettingsFunctor<pex::ConverterTraits<Converter>>::Call(locator.get(), object, *store);
        } catch (...) {
            failed = true;
        }
        // Zero switches the failure off before the checks below, which must not run into it
        // themselves.
        root.FailAllocationNumber(0);
        if (!failed) break;
        ++failures;
        EXPECT_EQ(Stored().m_nScanFilter, 0u) << k;
        EXPECT_EQ(Stored().m_vScanObjects.size(), 2u) << k;
    }
    // Makes sure the loop really interrupted the apply several times and did not simply succeed in
    // the first rounds.
    EXPECT_GT(failures, 3);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_nScanFilter, 2u);
    // Two filled scan objects and the one added make 3. A higher number would mean that an
    // interrupted round had left entries behind.
    EXPECT_EQ(Stored().m_vScanObjects.size(), 3u);
    EXPECT_EQ(DataOf("File_Monitoring").m_record161700.m_entries.size(), 3u);
}

TEST_F(FileAntivirus, AMissingOrForeignSettingsRecordFailsTheRead) {
    cScanSettings foreign;
    // Replaces the record with one of another scan kind under the same profile name. The converter
    // has to notice the type in both directions, which gives one report for the read and one for
    // the apply.
    ASSERT_EQ(tessel.SetSettings("File_Monitoring", *foreign.object()), 0u);
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
    EXPECT_TRUE(ApplyFails<Converter>(Settings{}));
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
