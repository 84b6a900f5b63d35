// The objects scan task body over on-demand scan task profiles of the host's task manager.
#include <gtest/gtest.h>

#include <set>

#include "converters/tasks/objects_scan_settings_converter.h"
#include "converters/tasks/scan_task_objects.h"
#include "scan_update_tasks_fixture.h"
#include "schema/gen/schema/tasks.h"

namespace task_test {
namespace {

using Converter = pex::ObjectsScanSettingsConverter;
using Settings = pex::ObjectsScan::Settings;
using Mode = pex::ObjectsScan::CompoundFilesScanMode;
using Level = pex::ObjectsScan::HeuristicLevel;

constexpr char kTask[] = "Scan_Objects";

// Tests the on-demand scan converter from both ends: Stored() and LevelOf() look at the host's
// data directly, Read() and Apply() pass through the converter. The helpers take a task name
// because the converter picks its presets by task. The preset builders below supply settings with
// a known level, against which the level written by an apply is checked.
class ObjectsScan : public ScanUpdateTaskTest {
protected:
    ObjectsScan() {
        // Each name gets a record of its own, so applying to one task leaves the others alone. The
        // two start-up spellings differ only in case, which lets a test show that the name is
        // compared exactly.
        for (const char* name : {kTask, "Scan_Startup", "scan_startup", "Scan_MyComputer"}) {
            cScanSettings scan;
            FillObjectsScanSettings(scan);
            AddScanProfile(name, "ods", scan.object());
        }
    }
    cScanSettings& Stored(const char* task = kTask) { return *SettingsOf<cScanSettings>(task); }
    // The level sits in the task's data beside the scan record, not inside it, and is written by
    // an apply. A value of 1 is what the tests expect when no preset matches.
    std::uint32_t LevelOf(const char* task = kTask) { return DataOf(task).m_level; }

    Settings Read(const char* task = kTask) { return ReadTask<Converter>(task); }
    void Apply(const Settings& s, const char* task = kTask) { ApplyTask<Converter>(task, s); }

    // The values of preset A (level 0); B differs in both heuristic levels (3), C in most values.
    static Settings PresetA() {
        // Starts from a value-initialised structure, so action, scope and priorities are not part
        // of the preset. A test that applies it may set those as it likes.
        Settings s{};
        s.scanFilter.value = V<pex::ObjectsScan::ScanFilter>(0);
        // Must be on for the modes of 2 below to read back as 2, because with this switch off the
        // second mode reads as 1.
        s.scanUnchangedObjects.value = true;
        auto& c = s.compoundFilesSettings;
        c.sizeLimits.enabled.value = false;
        // Counts in the comparison even though the size limit is switched off: with 101 instead of
        // 100 the level becomes 1.
        c.sizeLimits.maxFileSize.value = 100;
        c.ordinaryArchivesScanMode.value = c.installationPackagesScanMode.value = c.officeArchivesScanMode.value =
            V<Mode>(2);
        c.scanEmailFormats.value = true;
        c.scanPasswordProtectedFiles.value = false;
        s.timeLimits.enabled.value = false;
        s.timeLimits.maxTime.value = 30;
        s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<Level>(2);
        s.useZenvik.value = s.useMorravel.value = true;
        return s;
    }
    static Settings PresetB() {
        Settings s = PresetA();
        // Only the two heuristic levels move, from 2 to 3. That alone turns level 0 into level 3,
        // so both fields must take part in the comparison.
        s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<Level>(3);
        return s;
    }
    static Settings PresetC() {
        Settings s = PresetA();
        s.scanFilter.value = V<pex::ObjectsScan::ScanFilter>(1);
        // Off here, which goes together with the modes of 1 below.
        s.scanUnchangedObjects.value = false;
        auto& c = s.compoundFilesSettings;
        c.ordinaryArchivesScanMode.value = c.installationPackagesScanMode.value = c.officeArchivesScanMode.value =
            V<Mode>(1);
        c.scanEmailFormats.value = false;
        s.timeLimits.enabled.value = true;
        s.timeLimits.maxTime.value = 180;
        s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<Level>(1);
        return s;
    }
    // A preset as the start-up scan compares it: no ordinary archives, no installation packages.
    static Settings WithoutArchivesAndPackages(Settings s) {
        // The argument is a copy, so the caller's preset keeps its own modes. Office archives are
        // left as they were.
        s.compoundFilesSettings.ordinaryArchivesScanMode.value = V<Mode>(0);
        s.compoundFilesSettings.installationPackagesScanMode.value = V<Mode>(0);
        return s;
    }
};

TEST_F(ObjectsScan, ReadsEveryFieldOfTheFilledTaskWithItsFlags) {
    ExpectFilledObjectsScanSettings(Read());
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ObjectsScan, AppliesEveryFieldWithTheFlagsOfItsCompatibleField) {
    Settings s = Read();
    s.forceAdvancedDisinfection = {false, true, false};
    s.scanAction = {V<pex::ObjectsScan::ScanAction>(0), true, true};
    s.scanFilter = {V<pex::ObjectsScan::ScanFilter>(2), false, true};
    // Stays on so that the office mode of 2 below is a valid combination. Its flags also end up on
    // the nested compound record.
    s.scanUnchangedObjects = {true, true, false};
    auto& c = s.compoundFilesSettings;
    // The three modes cover the three outcomes. Mode 0 clears both the switch and the nested flag,
    // mode 2 sets both, and mode 1 sets the switch but leaves the nested flag at 0.
    c.installationPackagesScanMode = {V<Mode>(0), true, false};
    c.officeArchivesScanMode = {V<Mode>(2), false, true};
    c.ordinaryArchivesScanMode = {V<Mode>(1), true, true};
    c.scanEmailFormats = {false, false, true};
    c.scanPasswordProtectedFiles = {false, true, false};
    c.sizeLimits.enabled = {true, false, false};
    c.sizeLimits.maxFileSize = {64, true, true};  // its own flags are not applied
    s.timeLimits.enabled = {false, true, true};
    s.timeLimits.maxTime = {15, false, false};
    s.heuristicLevel = {V<Level>(1), false, true};
    // Level 3 is stored as 10 in the general value and as 5 in the script value. The level above
    // only turns the two emulation switches on.
    s.heuristicOnlyLevel = {V<Level>(3), true, false};
    s.useZenvik = {true, true, true};
    s.useMorravel = {false, false, false};
    s.scanThreadPriority = {V<pex::ObjectsScan::ThreadPriority>(4), false, true};
    s.scanIoPriority = {V<pex::ObjectsScan::IoPriority>(0), true, false};
    s.scanScope.value.resize(1);
    s.scanScope.value[0] = {true, 26, threat_test::Text16("E:\\"), true};
    s.scanScope.mandatory = true;
    s.scanScope.locked = false;
    Apply(s);

    const cScanSettings& r = Stored();
    EXPECT_EQ(r.m_bForceAdvancedDisinfection, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bForceAdvancedDisinfection), kMandatory);
    // Action 0 sets all three switches, and they share the action's flags. The test looks at the
    // flags of the last one.
    EXPECT_EQ(r.m_bTryDisinfect, 1u);
    EXPECT_EQ(r.m_bTryDelete, 1u);
    EXPECT_EQ(r.m_bTryDeleteContainer, 1u);
    EXPECT_EQ(FlagsOf(r, r.m_bTryDeleteContainer), kBoth);
    EXPECT_EQ(r.m_nScanFilter, 2u);
    EXPECT_EQ(FlagsOf(r, r.m_nScanFilter), kLocked);
    EXPECT_EQ(r.m_bScanInstallPackages, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bScanInstallPackages), kMandatory);
    EXPECT_EQ(r.m_bScanOffice, 1u);
    EXPECT_EQ(r.m_bScanArchives, 1u);
    // The nested record is held through a general pointer, so it is cast to its type and checked
    // before use.
    const auto* flags = tessel::RecordCast<cCompoundScanFlags>(r.m_compoundFlags.get());
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->m_bInstallPackages, 0u);
    EXPECT_EQ(flags->m_bOffice, 1u);
    EXPECT_EQ(flags->m_bArchives, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_compoundFlags), kMandatory);  // of scanUnchangedObjects
    // One compatible switch for e-mail formats drives both stored mail switches.
    EXPECT_EQ(r.m_bScanMailBases, 0u);
    EXPECT_EQ(r.m_bScanPlainMail, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bScanPlainMail), kLocked);
    EXPECT_EQ(r.m_sizeLimit, (product::limit_pair{1, 64}));
    EXPECT_EQ(FlagsOf(r, r.m_sizeLimit), kNone);
    EXPECT_EQ(r.m_timeLimit, (product::limit_pair{0, 15}));
    EXPECT_EQ(FlagsOf(r, r.m_timeLimit), kBoth);
    EXPECT_EQ(r.m_bEmulEnable, 1u);
    EXPECT_EQ(r.m_bEmulScriptEnable, 1u);
    EXPECT_EQ(FlagsOf(r, r.m_bEmulScriptEnable), kLocked);
    EXPECT_EQ(r.m_nEmulValue, 10u);
    EXPECT_EQ(r.m_nEmulScriptValue, 5u);
    EXPECT_EQ(FlagsOf(r, r.m_nEmulScriptValue), kMandatory);
    EXPECT_EQ(r.m_bUseZenvik, 1u);
    EXPECT_EQ(r.m_bUseMorravel, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bUseMorravel), kNone);
    EXPECT_EQ(r.m_nThreadPriority, 4u);
    EXPECT_EQ(FlagsOf(r, r.m_nThreadPriority), kLocked);
    EXPECT_EQ(r.m_nIoPriority, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_nIoPriority), kMandatory);
    ASSERT_EQ(r.m_vScanObjects.size(), 1u);
    EXPECT_EQ(FlagsOf(r, r.m_vScanObjects), kMandatory);
    const cScanObjectRecord& o = r.m_vScanObjects[0];
    // Compatible type 26 is stored as product type 35.
    EXPECT_EQ(o.m_nObjType, 35u);
    EXPECT_EQ(Utf8(pex::ToString16(o.m_strObjPath)), "E:\\");
    EXPECT_EQ(o.m_bRecursive, 1u);
    EXPECT_EQ(o.m_bEnabled, 1u);
    EXPECT_EQ(o.m_bTypeFlag, 0u);  // type 26 is not predefined
    // These settings match no preset, so the level is 1.
    EXPECT_EQ(LevelOf(), 1u);
    EXPECT_EQ(FlagsOf(DataOf(kTask), DataOf(kTask).m_level), kLocked);  // of scanFilter
}

TEST_F(ObjectsScan, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read();
    Apply(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read()));
}

// The compatible scan object shows neither follow-links, environment expansion nor the further
// word, and reads a switch word as on when it is not 0: the stored object at its place (same type
// and path) keeps all of them through an unchanged apply; another object starts from the defaults.
TEST_F(ObjectsScan, AnUnchangedApplyKeepsWhatTheScanObjectDoesNotShow) {
    Stored().m_vScanObjects.clear();
    // Begins with the defaults of a new object and then moves the hidden words away from them:
    // links from 1 to 0, expansion from 0 to 1, the further word from 1 to 7. A silent rebuild
    // would put the defaults back.
    cScanObjectRecord stored = pex::scan_tasks::NewScanObject();
    stored.m_nObjType = 33;
    ASSERT_EQ(stored.m_strObjPath.assign("C:\\Data", tessel::cCP_ANSI), 0u);
    // 2 reads as on. The apply compares on with on and leaves the word alone, so it must still be
    // 2 afterwards.
    stored.m_bEnabled = 2;
    stored.m_bRecursive = 0;
    stored.m_bFollowLinks = 0;
    stored.m_bNoEnvExpand = 1;
    stored.m_nFurther = 7;
    ASSERT_EQ(Stored().m_vScanObjects.push_back(stored), 0u);

    Settings s = Read();
    Apply(s);
    const cScanObjectRecord& kept = Stored().m_vScanObjects[0];
    EXPECT_EQ(kept.m_bEnabled, 2u);
    EXPECT_EQ(kept.m_bRecursive, 0u);
    EXPECT_EQ(kept.m_bFollowLinks, 0u);
    EXPECT_EQ(kept.m_bNoEnvExpand, 1u);
    EXPECT_EQ(kept.m_nFurther, 7u);
    // The mark was never set on the stored object by this test. The apply derives it from the
    // type.
    EXPECT_EQ(kept.m_bTypeFlag, 1u);  // compatible type 12 is predefined

    // A switch the apply turns is written anew; the hidden words stay.
    s.scanScope.value[0].enabled = false;
    // Off no longer agrees with the stored 2, so this word is rewritten as 0. Type and path still
    // match, so the object itself is kept.
    Apply(s);
    EXPECT_EQ(Stored().m_vScanObjects[0].m_bEnabled, 0u);
    EXPECT_EQ(Stored().m_vScanObjects[0].m_bFollowLinks, 0u);

    // Another path in its place: the defaults of a new object.
    s.scanScope.value[0].path = zul::string16_t(u"C:\\Other");
    // The type is unchanged, so the path alone decides that this is another object.
    Apply(s);
    const cScanObjectRecord& fresh = Stored().m_vScanObjects[0];
    EXPECT_EQ(fresh.m_bFollowLinks, 1u);
    EXPECT_EQ(fresh.m_bNoEnvExpand, 0u);
    EXPECT_EQ(fresh.m_nFurther, 1u);
}

TEST_F(ObjectsScan, TheTrySwitchesGiveTheScanActionAndReportWhatDoesNotFit) {
    // The action follows from the first two switches: both on gives 0, disinfection alone gives 1,
    // no disinfection gives 2. The container switch never changes the action; it is only expected
    // to equal the delete switch. The second and fifth rows break one expectation each, and the
    // read still returns an action while reporting the broken condition.
    const struct {
        std::uint32_t disinfect, remove, container, action;
        const char* report;
    } cases[] = {
        {1, 1, 1, 0, nullptr},
        {1, 1, 0, 0, "tryDeleteContainer == tryDelete"},
        {1, 0, 0, 1, nullptr},
        {0, 0, 0, 2, nullptr},
        {0, 1, 1, 2, "tryDisinfect || !tryDelete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Both the gates and the collected reports are cleared for each row, so that a row is
        // judged by its own reports alone.
        zul::detail::ResetReportGatesForTesting();
        reports.Clear();
        Stored().m_bTryDisinfect = c.disinfect;
        Stored().m_bTryDelete = c.remove;
        Stored().m_bTryDeleteContainer = c.container;
        EXPECT_EQ(U(Read().scanAction), c.action);
        if (c.report) {
            EXPECT_EQ(ReportsOf(c.report), 1u);
        } else {
            EXPECT_EQ(reports.Count(), 0u);
        }
    }
}

TEST_F(ObjectsScan, TheScanActionWritesTheThreeTrySwitches) {
    const struct {
        // Only action 0 turns deletion on, and any action beyond 1 writes zeros. Action 7 is
        // therefore accepted but does not survive a round trip: it stores 0, 0, 0, which reads
        // back as 2.
        std::uint32_t action, disinfect, remove;
    } cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 0, 0}, {3, 0, 0}, {7, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Settings s = Read();
        s.scanAction.value = V<pex::ObjectsScan::ScanAction>(c.action);
        Apply(s);
        EXPECT_EQ(Stored().m_bTryDisinfect, c.disinfect);
        EXPECT_EQ(Stored().m_bTryDelete, c.remove);
        // The container switch follows the delete switch, which keeps the stored trio free of the
        // mismatch that a read would report.
        EXPECT_EQ(Stored().m_bTryDeleteContainer, c.remove);
    }
}

TEST_F(ObjectsScan, OnlyASwitchOfExactlyOneTurnsTheHeuristicOn) {
    // 2 is not zero, but unlike the switches of scan objects these count as on only when they are
    // exactly 1.
    Stored().m_bEmulEnable = Stored().m_bEmulScriptEnable = 2;
    Stored().m_nEmulValue = 10;
    Stored().m_nEmulScriptValue = 5;
    const Settings s = Read();
    EXPECT_EQ(U(s.heuristicLevel), 0u);
    // The level is read even though the heuristic is off, so switching it off does not lose the
    // chosen level.
    EXPECT_EQ(U(s.heuristicOnlyLevel), 3u);
    EXPECT_EQ(reports.Count(), 0u);  // 10 and 5 both stand for 3

    // heuristicLevel is the switch only; the levels come from heuristicOnlyLevel.
    Settings changed = s;
    // 5 counts here only as a value other than 0. It gives a switch of 1 and appears in neither
    // stored level.
    changed.heuristicLevel.value = V<Level>(5);
    changed.heuristicOnlyLevel.value = V<Level>(1);
    Apply(changed);
    EXPECT_EQ(Stored().m_bEmulEnable, 1u);
    EXPECT_EQ(Stored().m_bEmulScriptEnable, 1u);
    EXPECT_EQ(Stored().m_nEmulValue, 1u);
    EXPECT_EQ(Stored().m_nEmulScriptValue, 1u);
}

TEST_F(ObjectsScan, UnequalHeuristicLevelsAreReportedAndTheReadGoesOn) {
    // The two values use different scales: 3 in the general value stands for level 2, while 5 in
    // the script value stands for level 3. The levels disagree, and the read returns the general
    // one.
    Stored().m_nEmulValue = 3;
    Stored().m_nEmulScriptValue = 5;
    EXPECT_EQ(U(Read().heuristicOnlyLevel), 2u);
    EXPECT_EQ(reports.Count(), 1u);
    // The report quotes the whole condition, and the comparison of the two switches is the part
    // searched for.
    EXPECT_NE(reports.Texts().front().find("m_bEmulEnable == profileSettings.m_bEmulScriptEnable"),
              std::string::npos);
    // A script level outside its table fails the read when the switches are equal.
    Stored().m_nEmulScriptValue = 10;
    // 10 is valid in the general value, where it stands for level 3, but not in the script value.
    // The general value is still 3, so the failure must come from the script side.
    EXPECT_TRUE(ReadTaskFails<Converter>(kTask));
}

TEST_F(ObjectsScan, TheSecondModeNeedsTheUnchangedObjectsSwitch) {
    Stored().m_bScanUnchanged = 0;  // the record's flags for packages and archives stay set
    Settings s = Read();
    // Mode 2 needs the switch, the nested flag and the unchanged-objects switch together. With the
    // last one off, a nested flag that is still set counts for nothing.
    EXPECT_EQ(U(s.compoundFilesSettings.ordinaryArchivesScanMode), 1u);
    EXPECT_EQ(U(s.compoundFilesSettings.installationPackagesScanMode), 1u);

    // Asks for mode 2 while the unchanged-objects switch is off. The apply stores the nested flag
    // anyway, but the read gives 1, so this combination does not round-trip.
    s.compoundFilesSettings.officeArchivesScanMode.value = V<Mode>(2);
    s.scanUnchangedObjects.value = false;
    Apply(s);
    const auto* flags = tessel::RecordCast<cCompoundScanFlags>(Stored().m_compoundFlags.get());
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->m_bOffice, 1u);
    EXPECT_EQ(Stored().m_bScanUnchanged, 0u);
    EXPECT_EQ(U(Read().compoundFilesSettings.officeArchivesScanMode), 1u);
}

TEST_F(ObjectsScan, AMissingUnchangedObjectsRecordIsReportedAndFailsWhereItIsNeeded) {
    // Drops the nested record while the filled settings still need it: with archives and the
    // unchanged-objects switch both on, the read must look at it to tell mode 1 from mode 2.
    Stored().m_compoundFlags.reset();
    EXPECT_TRUE(ReadTaskFails<Converter>(kTask));  // archives on with the unchanged switch on
    EXPECT_EQ(ReportsOf("forUnchangedObjects"), 1u);

    // With this switch off the mode is 1 without help from the nested record, so the same task can
    // be read again.
    Stored().m_bScanUnchanged = 0;
    Settings s = Read();
    EXPECT_EQ(U(s.compoundFilesSettings.ordinaryArchivesScanMode), 1u);
    s.scanFilter.value = V<pex::ObjectsScan::ScanFilter>(2);
    // An apply has nested flags to write whatever the switch says, so it fails where the read just
    // succeeded.
    EXPECT_TRUE(ApplyTaskFails<Converter>(kTask, s));
    EXPECT_EQ(Stored().m_nScanFilter, 0u);  // nothing saved
    // Two reads and one apply have run by now, yet the count is two.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);  // once for the read's check, once for the apply's
}

TEST_F(ObjectsScan, ThePresetsDecideTheLevelWhateverTheActionAndScope) {
    const struct {
        const char* name;
        Settings settings;
        std::uint32_t level;
    } cases[] = {
        {"A", PresetA(), 0},
        {"B", PresetB(), 3},
        {"C", PresetC(), 2},
        {"A with unequal levels", [] {
             // Changes one heuristic level only, leaving 3 beside 2. Preset A wants 2 for both and
             // preset B wants 3 for both, so neither matches.
             Settings s = PresetA();
             s.heuristicLevel.value = V<Level>(3);
             return s;
         }(), 1},
        {"A with another file size", [] {
             Settings s = PresetA();
             // One step away from the 100 of preset A, with the size limit itself still off.
             s.compoundFilesSettings.sizeLimits.maxFileSize.value = 101;
             return s;
         }(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = c.settings;
        // The fields set from here to the priority differ from what the presets hold, and the
        // expected level stays the same, so none of them may enter the comparison.
        s.scanAction.value = V<pex::ObjectsScan::ScanAction>(2);
        s.forceAdvancedDisinfection.value = true;
        s.scanScope.value.resize(1);
        s.scanScope.value[0].type = 12;
        // 100 is a value the apply accepts, while 5 is refused in a later test.
        s.scanThreadPriority.value = V<pex::ObjectsScan::ThreadPriority>(100);
        Apply(s);
        EXPECT_EQ(LevelOf(), c.level);
    }
}

TEST_F(ObjectsScan, TheStartupScanHasPresetsOfItsOwnFoundByItsExactTaskName) {
    // Same order as the levels below: A gives 0, B gives 3 and C gives 2.
    const Settings presets[] = {WithoutArchivesAndPackages(PresetA()), WithoutArchivesAndPackages(PresetB()),
                                WithoutArchivesAndPackages(PresetC())};
    const std::uint32_t startupLevels[] = {0, 3, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The same settings match nothing for any other task, including the lower-case spelling,
        // so they give 1 there. This must hold in every round.
        for (const char* other : {kTask, "scan_startup", "Scan_MyComputer"}) {
            Apply(presets[i], other);
            EXPECT_EQ(LevelOf(other), 1u) << other;
        }
        Apply(presets[i], "Scan_Startup");
        EXPECT_EQ(LevelOf("Scan_Startup"), startupLevels[i]);
    }
    // The ordinary presets do not hold for the start-up scan.
    Apply(PresetA(), "Scan_Startup");
    // Preset A asks for mode 2 on archives and packages, where the start-up presets expect 0.
    EXPECT_EQ(LevelOf("Scan_Startup"), 1u);
}

TEST_F(ObjectsScan, AConsoleStoreHasNoTaskAndKeepsTheFirstLevel) {
    // A settings request of the console has a task context without a task: the apply succeeds
    // and only the ordinary presets decide the level.
    const struct {
        // The last row separates the two preset tables: its settings give 0 for the start-up task
        // but 1 here.
        Settings settings;
        std::uint32_t level;
    } cases[] = {
        {PresetA(), 0u},
        {PresetB(), 3u},
        {PresetC(), 2u},
        {WithoutArchivesAndPackages(PresetA()), 1u},  // a start-up preset only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        auto store = ConsoleStore<Converter>();
        Converter converter;
        ASSERT_NO_THROW(converter.ApplySettings(c.settings, *store));
        // The apply works on the store, and this call carries the result over to the task that
        // LevelOf() looks at.
        store->SaveChanges();
        EXPECT_EQ(LevelOf(), c.level);
    }

    // What the console reads applies back unchanged.
    const Settings read = Converter().GetSettings(*ConsoleStore<Converter>());
    {
        // The inner block ends this store's life before Read() opens the task again for the
        // comparison.
        auto store = ConsoleStore<Converter>();
        ASSERT_NO_THROW(Converter().ApplySettings(read, *store));
        store->SaveChanges();
    }
    EXPECT_EQ(Json<Converter>(read), Json<Converter>(Read()));
}

TEST_F(ObjectsScan, TheForceAdvancedDisinfectionByteIsCopiedAsStoredBothWays) {
    for (const std::uint8_t byte : {0, 1, 2, 0x80, 0xff}) {
        SCOPED_TRACE(byte);
        // Set directly in the record, because a bool assigned on the compatible side yields only 0
        // or 1.
        Stored().m_bForceAdvancedDisinfection = byte;
        const Settings s = Read();
        EXPECT_EQ(static_cast<bool>(s.forceAdvancedDisinfection.value), byte != 0);
        EXPECT_EQ(s.forceAdvancedDisinfection.value.Byte(), byte);
        Apply(s);
        EXPECT_EQ(Stored().m_bForceAdvancedDisinfection, byte);
    }
    // Reads the 0xff left by the last round. Assigning true must replace that byte with 1.
    Settings s = Read();
    s.forceAdvancedDisinfection.value = true;
    Apply(s);
    EXPECT_EQ(Stored().m_bForceAdvancedDisinfection, 1u);
}

TEST_F(ObjectsScan, PredefinedObjectTypesAreMarkedAndTheMarkIsNotRead) {
    Settings s = Read();
    s.scanScope.value.clear();
    // Type and position are the same number, so the checks below can index the stored list by
    // type.
    for (std::uint32_t type = 0; type <= 26; ++type) {
        pex::ObjectsScan::ScanObject o{};
        o.type = type;
        s.scanScope.value.push_back(o);
    }
    Apply(s);
    // The 15 types that get the mark; the other 12 must be stored with 0. The compatible object of
    // this task has no field for it, so the type is the only source.
    const std::set<std::uint32_t> predefined = {1, 2, 3, 5, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 25};
    const cScanSettings& r = Stored();
    ASSERT_EQ(r.m_vScanObjects.size(), 27u);
    for (std::uint32_t type = 0; type <= 26; ++type) {
        EXPECT_EQ(r.m_vScanObjects[type].m_bTypeFlag, predefined.count(type) ? 1u : 0u) << type;
    }
    // Neighbouring types on either side of the mark: 12 is stored as 33 and marked, 11 as 32 and
    // unmarked.
    EXPECT_EQ(r.m_vScanObjects[12].m_nObjType, 33u);
    EXPECT_EQ(r.m_vScanObjects[11].m_nObjType, 32u);
    // Every compatible type reads back as itself.
    const Settings back = Read();
    // This holds only if no two compatible types share a product value, so a new entry in the
    // table must bring a value of its own.
    for (std::uint32_t type = 0; type <= 26; ++type) EXPECT_EQ(back.scanScope.value[type].type, type);
}

TEST_F(ObjectsScan, ValuesWithoutAProductValueFailTheApplyAndNothingIsSaved) {
    const struct {
        const char* name;
        // Each row spoils one field of settings that would otherwise apply. Type 27 lies just past
        // the last type, 26, and filter 3 just past filter 2. Level 0 is refused for
        // heuristicOnlyLevel, although it is the normal reading of heuristicLevel when the
        // switches are off.
        void (*change)(Settings&);
    } cases[] = {
        {"heuristicOnlyLevel 0", [](Settings& s) { s.heuristicOnlyLevel.value = V<Level>(0); }},
        {"scan object type 27", [](Settings& s) { s.scanScope.value[0].type = 27; }},
        {"thread priority 5", [](Settings& s) { s.scanThreadPriority.value = V<pex::ObjectsScan::ThreadPriority>(5); }},
        {"scan filter 3", [](Settings& s) { s.scanFilter.value = V<pex::ObjectsScan::ScanFilter>(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = Read();
        // A valid change made alongside the bad one. The stored switch is 0, so finding 1 later
        // would mean that part of a failed apply was saved.
        s.useZenvik.value = true;
        c.change(s);
        EXPECT_TRUE(ApplyTaskFails<Converter>(kTask, s));
        EXPECT_EQ(Stored().m_bUseZenvik, 0u);
        // Also lets the next row begin from the same stored state, as the record is not refilled
        // between rows.
        EXPECT_EQ(Stored().m_vScanObjects[0].m_nObjType, 33u);
    }
}

TEST_F(ObjectsScan, ProductValuesOutsideTheTablesFailTheRead) {
    const struct {
        const char* name;
        // One bad value per row, each from a different table of the converter. The heuristic value
        // of 4 lies between 3 and 10, which do have levels.
        void (*change)(cScanSettings&);
    } cases[] = {
        {"object type 13", [](cScanSettings& r) { r.m_vScanObjects[0].m_nObjType = 13; }},
        {"I/O priority 2", [](cScanSettings& r) { r.m_nIoPriority = 2; }},
        {"thread priority 5", [](cScanSettings& r) { r.m_nThreadPriority = 5; }},
        {"heuristic value 4", [](cScanSettings& r) { r.m_nEmulValue = 4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for every row. Without it the bad value of one row would stay behind and
        // make the next row fail for the wrong reason.
        cScanSettings scan;
        FillObjectsScanSettings(scan);
        c.change(scan);
        ASSERT_EQ(tessel.SetSettings(kTask, *scan.object()), 0u);
        EXPECT_TRUE(ReadTaskFails<Converter>(kTask));
    }
}

TEST_F(ObjectsScan, TheSizeLimitTakesTheFlagsOfItsSwitch) {
    Settings s = Read();
    s.compoundFilesSettings.sizeLimits.enabled = {true, false, false};
    // The value 10 is stored, but the locked flag given here is dropped, since the pair takes the
    // empty flags of the switch above. Reading back therefore shows no flags on the limit either.
    s.compoundFilesSettings.sizeLimits.maxFileSize = {10, false, true};
    Apply(s);
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_sizeLimit), kNone);
    const Settings back = Read();
    EXPECT_EQ(FlagsOf(back.compoundFilesSettings.sizeLimits.maxFileSize), kNone);
    EXPECT_TRUE(back.compoundFilesSettings.sizeLimits.enabled.value);
}

TEST_F(ObjectsScan, ATaskWithoutTheScanRecordFailsItsCheck) {
    // The null argument gives a task profile without any settings record, so the check fails
    // before there is a field to convert.
    cTmProfileTree* empty = AddProfile("Scan_Empty", "ods", nullptr);
    ASSERT_NE(empty, nullptr);
    const auto failure = CheckFailureOf([&] { ReadTask<Converter>("Scan_Empty"); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, "objects_scan_settings_converter");
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);

    // A record of another type fails the apply the same way.
    cInventoryScanSettings other;
    // The task now has a record, but one of the inventory scan, so being present is not enough:
    // its type must match too.
    ASSERT_EQ(tessel.SetSettings("Scan_Empty", *other.object()), 0u);
    EXPECT_TRUE(CheckFailureOf([&] { ApplyTask<Converter>("Scan_Empty", Settings{}); }).thrown);
}

}  // namespace
}  // namespace task_test
