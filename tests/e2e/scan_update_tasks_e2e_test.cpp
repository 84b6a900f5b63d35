// The objects scan, inventory scan and update tasks through the loaded module's task operations:
// each task's header and body are read from the host's task manager, a changed task is applied
// and checked in the task manager, and read-apply-read gives the same task.
#include <gtest/gtest.h>

#include <string>

#include "../support/scan_update_task_profiles.h"
#include "host_contract/task_settings.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "meta/any_ptr.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "schema/gen/schema/tasks.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::TaskSettings;
using task_test::FlagsOf;
using task_test::kBoth;
using task_test::kLocked;
using task_test::kNone;
using threat_test::Text16;
using threat_test::V;

// Runs scan, inventory, update and rollback tasks through the facade's task operations. SetUp
// registers the descriptors and stores filled tasks in the host's task manager; tests read a task
// by its id, edit the header or body, apply it and look at the stored profile. An id joins the
// kind in hexadecimal, the task type and the profile name with "@", so 9ffcb323 here is the kind
// 0x9ffcb323 expected of the body. The cases also cover new names, failed conversions and flag
// bytes that must survive unchanged.
constexpr char kObjectsScanId[] = "9ffcb323@ods@Scan_Objects";
constexpr char kStartupScanId[] = "9ffcb323@ods@Scan_Startup";
constexpr char kInventoryScanId[] = "216420bf@inventory@Inventory_Scan";
constexpr char kUpdaterId[] = "5fdce2e7@updater@Updater";
constexpr char kOneModeUpdaterId[] = "5fdce2e7@updater@UpdaterOneMode";
constexpr char kRollbackId[] = "5a37dd50@rollback@Rollback";

class ScanUpdateTasksTest : public e2e::FacadeHostTest {
protected:
    void SetUp() override {
        // The descriptors are registered before any test reads a task, and the parent profile
        // "Protection" is added before AddTask puts tasks under it.
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Protection", "Protection"), nullptr);
        // Both tasks get the same filled record, so a later difference between them comes from the
        // task itself, as in the preset test.
        for (const char* name : {"Scan_Objects", "Scan_Startup"}) {
            cScanSettings scan;
            task_test::FillObjectsScanSettings(scan);
            AddTask(name, "ods", *scan.object());
        }
        cInventoryScanSettings inventory;
        task_test::FillInventoryScanSettings(inventory);
        AddTask("Inventory_Scan", "inventory", *inventory.object());
        // The product keeps a one-mode record; the store splits it into the two modes while the
        // task is loaded, unless the task is marked to be kept as stored (0x4).
        for (const char* name : {"Updater", "UpdaterOneMode"}) {
            UpdaterTaskSettings updater;
            task_test::FillUpdaterMode(updater, false);
            AddTask(name, "updater", *updater.object());
        }
        // 0x5 is the 0x1 that AddTask sets plus the 0x4 mark. It must follow AddTask, which
        // assigns the whole word and would clear the mark.
        tm.Find("UpdaterOneMode")->m_profile.m_base.m_flags = 0x5;
        cRollbackSettings rollback;
        // The rollback record is stored as constructed; there are no fields to fill, and the task
        // still needs a record of this type to be read.
        AddTask("Rollback", "rollback", *rollback.object());
    }
    // Returns void because the ASSERT macros leave the function with a plain return. A start delay
    // of 5 is the common baseline that later tests compare with after an apply.
    void AddTask(const char* name, const char* type, const zul::SerializableObject& settings) {
        cTmProfileTree* task = tm.AddProfile(name, type, "Protection");
        ASSERT_NE(task, nullptr);
        task->m_profile.m_base.m_flags = 1;
        task->m_profile.m_data.m_schedule.m_startDelay = 5;
        ASSERT_EQ(tm.SetSettings(name, settings), 0u);
    }
    template <class R>
    R& Stored(const char* name) {
        // Gives the live record, so a test can also write through it. A record of another type
        // gives null here and is reported by name. The task itself must exist, since the result of
        // Find is used directly.
        R* record = tessel::RecordCast<R>(tm.Find(name)->m_profile.m_data.settings());
        if (!record) throw std::runtime_error(std::string("no settings record in ") + name);
        return *record;
    }

    zul::anydescrptr_t ReadTask(const char* id) {
        zul::anydescrptr_t out;
        // An EXPECT is used because the function returns a value, which rules out ASSERT. The
        // throw on an empty result then stops the test before a caller uses the pointer.
        EXPECT_EQ(Facade().GetTaskSettings(id, out), 0u) << Failures();
        if (out.empty()) throw std::runtime_error("the read gave nothing");
        return out;
    }
    static TaskSettings& Task(zul::anydescrptr_t& p) { return *static_cast<TaskSettings*>(p.get()); }
    // The body type is not checked: the caller must name the S that belongs to the task's kind.
    // The result points into the task, so changes made through it are part of what is applied.
    template <class S>
    static S& Body(zul::anydescrptr_t& p) {
        return *static_cast<S*>(Task(p).settings.get());
    }
    // Read, apply what was read, read again: the same task, header and body, flags included.
    // A body with fields carries at least one mandatory flag from the filled task.
    void ExpectReadApplyReadGivesTheSameTask(const char* id, std::uint32_t kind, bool bodyHasFields) {
        zul::anydescrptr_t first = ReadTask(id);
        // Checks the kind of the body first, so that two equal texts cannot hide a body of the
        // wrong kind.
        EXPECT_EQ(Task(first).settings.GetSerId(), kind);
        ASSERT_EQ(Facade().ApplyTaskSettings(id, first), 0u) << Failures();
        const zul::anydescrptr_t second = ReadTask(id);
        const std::string json = Json(first);
        // The search covers header and body together. For a task without body fields the flag must
        // therefore be absent from the whole text, not just from the body.
        EXPECT_EQ(json.find("ZRPRSS_Mnd\":true") != std::string::npos, bodyHasFields) << json;
        EXPECT_EQ(json, Json(second));
    }
    static std::string Text(const zul::string8_t& s) { return std::string(s.begin(), s.end()); }
};

TEST_F(ScanUpdateTasksTest, TheObjectsScanTaskReadsItsHeaderAndBody) {
    zul::anydescrptr_t task = ReadTask(kObjectsScanId);
    EXPECT_EQ(Text(Task(task).header.name), "Scan_Objects");
    EXPECT_EQ(Text(Task(task).header.type), "ods");
    // The 5 is the delay that AddTask stored, which shows that the header comes from the profile
    // data and not from the settings record.
    EXPECT_EQ(Task(task).header.schedule.startDelay, 5u);
    // An ASSERT, because the next line casts the body to the objects scan structure and must not
    // run on another kind.
    ASSERT_EQ(Task(task).settings.GetSerId(), 0x9ffcb323u);
    task_test::ExpectFilledObjectsScanSettings(Body<pex::ObjectsScan::Settings>(task));
}

TEST_F(ScanUpdateTasksTest, AnAppliedObjectsScanTaskReachesTheTaskManager) {
    zul::anydescrptr_t task = ReadTask(kObjectsScanId);
    // Header and body are changed together, so one apply has to reach both the profile data and
    // the settings record.
    Task(task).header.schedule.startDelay = 77;
    auto& body = Body<pex::ObjectsScan::Settings>(task);
    body.scanAction = {V<pex::ObjectsScan::ScanAction>(0), true, true};
    body.scanScope.value[0].type = 11;
    body.heuristicLevel.value = V<pex::ObjectsScan::HeuristicLevel>(0);
    ASSERT_EQ(Facade().ApplyTaskSettings(kObjectsScanId, task), 0u) << Failures();

    EXPECT_EQ(tm.Find("Scan_Objects")->m_profile.m_data.m_schedule.m_startDelay, 77u);
    const cScanSettings& stored = Stored<cScanSettings>("Scan_Objects");
    // Action 0 turns on both delete switches, and the flags given to the action arrive with them.
    EXPECT_EQ(stored.m_bTryDelete, 1u);
    EXPECT_EQ(stored.m_bTryDeleteContainer, 1u);
    EXPECT_EQ(FlagsOf(stored, stored.m_bTryDelete), kBoth);
    // Type 11 is converted to 32 on storing.
    EXPECT_EQ(stored.m_vScanObjects[0].m_nObjType, 32u);
    EXPECT_EQ(stored.m_vScanObjects[0].m_bTypeFlag, 0u);  // type 11 is not predefined
    // heuristicLevel 0 switches emulation off, but the number beside it keeps its own source: the
    // filled heuristicOnlyLevel still gives 3.
    EXPECT_EQ(stored.m_bEmulEnable, 0u);
    EXPECT_EQ(stored.m_nEmulValue, 3u);  // from heuristicOnlyLevel
}

TEST_F(ScanUpdateTasksTest, TheStartupScanChoosesItsLevelByItsOwnPresets) {
    // The values of the start-up preset B: preset B without ordinary archives and packages.
    const auto presetB = [](pex::ObjectsScan::Settings& s) {
        // The lambda assigns values and leaves the flags as they were read, so the level is
        // expected to follow from values alone.
        s.scanFilter.value = V<pex::ObjectsScan::ScanFilter>(0);
        s.scanUnchangedObjects.value = true;
        auto& c = s.compoundFilesSettings;
        c.sizeLimits.enabled.value = false;
        c.sizeLimits.maxFileSize.value = 100;
        // This line makes the difference: with both modes at 0 the values match the start-up
        // preset but not the ordinary preset B.
        c.ordinaryArchivesScanMode.value = c.installationPackagesScanMode.value =
            V<pex::ObjectsScan::CompoundFilesScanMode>(0);
        c.officeArchivesScanMode.value = V<pex::ObjectsScan::CompoundFilesScanMode>(2);
        c.scanEmailFormats.value = true;
        c.scanPasswordProtectedFiles.value = false;
        s.timeLimits.enabled.value = false;
        s.timeLimits.maxTime.value = 30;
        s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<pex::ObjectsScan::HeuristicLevel>(3);
        s.useZenvik.value = s.useMorravel.value = true;
    };
    for (const char* id : {kStartupScanId, kObjectsScanId}) {
        zul::anydescrptr_t task = ReadTask(id);
        presetB(Body<pex::ObjectsScan::Settings>(task));
        ASSERT_EQ(Facade().ApplyTaskSettings(id, task), 0u) << Failures();
    }
    // The same values give level 3 for the start-up task and level 1 for the ordinary one, so the
    // choice depends on which task is applied.
    EXPECT_EQ(tm.Find("Scan_Startup")->m_profile.m_data.m_level, 3u);
    EXPECT_EQ(tm.Find("Scan_Objects")->m_profile.m_data.m_level, 1u);
}

TEST_F(ScanUpdateTasksTest, TheConsoleReadsAndAppliesTheObjectsScanWithoutATask) {
    // The console's request has no task: what it reads applies back unchanged, and the level
    // comes from the ordinary presets (the filled task matches none of them).
    constexpr std::uint32_t kObjectsScan = 0x9ffcb323u;
    // A marker value that the apply has to replace. Without it a level that was never written
    // could pass for the expected 1.
    tm.Find("Scan_Objects")->m_profile.m_data.m_level = 7;
    zul::anydescrptr_t read;
    ASSERT_EQ(Facade().GetSettings(kObjectsScan, read, pex::SettingsType::Console), 0u) << Failures();
    // Passes on exactly what was read, so the change from 7 to 1 comes from choosing the level and
    // not from an edited field.
    ASSERT_EQ(Facade().ApplySettings(read, pex::SettingsType::Console), 0u) << Failures();
    EXPECT_EQ(tm.Find("Scan_Objects")->m_profile.m_data.m_level, 1u);
    zul::anydescrptr_t again;
    ASSERT_EQ(Facade().GetSettings(kObjectsScan, again, pex::SettingsType::Console), 0u) << Failures();
    EXPECT_EQ(Json(again), Json(read));
}

TEST_F(ScanUpdateTasksTest, AnObjectsScanTaskWithAValueWithoutAProductValueIsNotWritten) {
    zul::anydescrptr_t task = ReadTask(kObjectsScanId);
    // A valid header change beside the bad body value: the delay must still be 5 afterwards, which
    // shows that the header is not written ahead of a failing body.
    Task(task).header.schedule.startDelay = 77;
    // Zero is accepted for heuristicLevel, as an earlier test shows, but not for
    // heuristicOnlyLevel. The limits of one field do not hold for the other.
    Body<pex::ObjectsScan::Settings>(task).heuristicOnlyLevel.value = V<pex::ObjectsScan::HeuristicLevel>(0);
    EXPECT_EQ(Facade().ApplyTaskSettings(kObjectsScanId, task), 0xa07f0001u);
    EXPECT_EQ(tm.Find("Scan_Objects")->m_profile.m_data.m_schedule.m_startDelay, 5u);
    EXPECT_EQ(Stored<cScanSettings>("Scan_Objects").m_nEmulValue, 3u);
}

TEST_F(ScanUpdateTasksTest, ReadApplyReadGivesTheSameTaskForEachKind) {
    // The kind repeats the first part of each id. Rollback is the one entry with false, as its
    // body has no fields that could carry a mandatory flag.
    const struct {
        const char* id;
        std::uint32_t kind;
        bool bodyHasFields;
    } tasks[] = {{kObjectsScanId, 0x9ffcb323u, true},   {kStartupScanId, 0x9ffcb323u, true},
                 {kInventoryScanId, 0x216420bfu, true}, {kUpdaterId, 0x5fdce2e7u, true},
                 {kOneModeUpdaterId, 0x5fdce2e7u, true}, {kRollbackId, 0x5a37dd50u, false}};
    for (const auto& t : tasks) {
        SCOPED_TRACE(t.id);
        ExpectReadApplyReadGivesTheSameTask(t.id, t.kind, t.bodyHasFields);
    }
}

TEST_F(ScanUpdateTasksTest, FlagBytesOtherThanOneSurviveAnUnchangedApply) {
    // Both bytes count as on but are not 1. Writing a plain true back would turn 2 and 0x80 into
    // 1, which the last checks would catch.
    Stored<cInventoryScanSettings>("Inventory_Scan").m_bScanArchives = 2;
    Stored<cScanSettings>("Scan_Objects").m_bForceAdvancedDisinfection = 0x80;
    for (const char* id : {kInventoryScanId, kObjectsScanId}) {
        SCOPED_TRACE(id);
        zul::anydescrptr_t task = ReadTask(id);
        // The structure shows the byte as true, as for any other switch that is on.
        const std::string json = Json(task);
        // This compares addresses, not text. It works because the loop list holds these same
        // arrays; an equal string from elsewhere would take the other branch.
        const std::string key = id == kInventoryScanId ? "\"scanArchived\"" : "\"forceAdvancedDisinfection\"";
        // The search text runs from the key straight into its value, so a true that belongs to a
        // neighbouring field cannot satisfy it.
        EXPECT_NE(json.find(key + ":{\"ZRPRSS_Val\":true,"), std::string::npos) << json;
        ASSERT_EQ(Facade().ApplyTaskSettings(id, task), 0u) << Failures();
    }
    EXPECT_EQ(Stored<cInventoryScanSettings>("Inventory_Scan").m_bScanArchives, 2u);
    EXPECT_EQ(Stored<cScanSettings>("Scan_Objects").m_bForceAdvancedDisinfection, 0x80u);
}

TEST_F(ScanUpdateTasksTest, TheInventoryScanTaskReadsAndAppliesItsBody) {
    zul::anydescrptr_t task = ReadTask(kInventoryScanId);
    EXPECT_EQ(Text(Task(task).header.type), "inventory");
    auto& body = Body<pex::InventoryScan::Settings>(task);
    task_test::ExpectFilledInventoryScanSettings(body);

    // Type 7 is stored as 9, and predefined ends up in the separate type flag as 1.
    body.scanObjects.value[1].type = 7;
    body.scanObjects.value[1].predefined = true;
    // Both fields go into one stored pair, {0, 32}: the size stays although its switch is off. The
    // flags are those of useSizeLimit, so the two set on sizeLimit are dropped and kNone is
    // expected.
    body.useSizeLimit = {false, false, false};
    body.sizeLimit = {32, true, true};
    ASSERT_EQ(Facade().ApplyTaskSettings(kInventoryScanId, task), 0u) << Failures();
    const cInventoryScanSettings& stored = Stored<cInventoryScanSettings>("Inventory_Scan");
    EXPECT_EQ(stored.m_vScanObjects[1].m_nObjType, 9u);
    EXPECT_EQ(stored.m_vScanObjects[1].m_bTypeFlag, 1u);
    EXPECT_EQ(stored.m_sizeLimit, (product::limit_pair{0, 32}));
    EXPECT_EQ(FlagsOf(stored, stored.m_sizeLimit), kNone);

    // Type 7 was accepted above, but 8 has no stored counterpart. The same body is used again, so
    // this is its only new change, and entry 0 must keep the 12 it had.
    body.scanObjects.value[0].type = 8;
    EXPECT_EQ(Facade().ApplyTaskSettings(kInventoryScanId, task), 0xa07f0001u);
    EXPECT_EQ(Stored<cInventoryScanSettings>("Inventory_Scan").m_vScanObjects[0].m_nObjType, 12u);
}

TEST_F(ScanUpdateTasksTest, TheUpdateTaskTravelsInBothModes) {
    zul::anydescrptr_t task = ReadTask(kUpdaterId);
    auto& body = Body<pex::Updater::Settings>(task);
    // Loaded, the task's record holds both modes, each from the one-mode record.
    task_test::ExpectFilledLocalMode(body.local);
    task_test::ExpectFilledLocalMode(body.mobile);

    // Just the mobile mode is edited. The local switch has to stay true after the apply, which
    // shows that the modes are stored apart even though both came from one record.
    body.mobile.sources.value[0].type = 3;
    body.mobile.installOnlyApprovedUpdates.value = false;
    ASSERT_EQ(Facade().ApplyTaskSettings(kUpdaterId, task), 0u) << Failures();
    // Checked by a second read rather than in the stored record, so the comparison uses the same
    // form in which the task was edited.
    zul::anydescrptr_t back = ReadTask(kUpdaterId);
    const auto& read = Body<pex::Updater::Settings>(back);
    EXPECT_EQ(read.mobile.sources.value[0].type, 3u);
    EXPECT_FALSE(read.mobile.installOnlyApprovedUpdates.value);
    EXPECT_TRUE(read.local.installOnlyApprovedUpdates.value);
}

TEST_F(ScanUpdateTasksTest, AOneModeUpdateTaskIgnoresTheMobileMode) {
    zul::anydescrptr_t task = ReadTask(kOneModeUpdaterId);
    auto& body = Body<pex::Updater::Settings>(task);
    // The 0x4 mark set in SetUp keeps this record in one mode, so there is nothing to fill the
    // mobile part from.
    task_test::ExpectEmptyMode(body.mobile);

    body.local.sources.value[1].type = 5;
    body.local.installOnlyApprovedUpdates.value = false;
    // The mobile list was read empty, so it needs an entry before a type can be set in it.
    body.mobile.sources.value.resize(1);
    body.mobile.sources.value[0].type = 99;  // would fail if it were applied
    ASSERT_EQ(Facade().ApplyTaskSettings(kOneModeUpdaterId, task), 0u) << Failures();
    const UpdaterTaskSettings& stored = Stored<UpdaterTaskSettings>("UpdaterOneMode");
    // Type 5 of the local mode is stored as 2. The local change arriving while the mobile type 99
    // causes no error shows that the mobile part is passed over, not converted.
    EXPECT_EQ(stored.m_source.m_sources[1].m_nSourceType, 2u);
    EXPECT_EQ(stored.m_options.m_value68, 1u);
    EXPECT_EQ(stored.m_source.m_value112, 0u);
    EXPECT_EQ(FlagsOf(stored.m_options, stored.m_options.m_value68), kBoth);
}

TEST_F(ScanUpdateTasksTest, TheRollbackTaskCarriesItsHeaderAndAnEmptyBody) {
    zul::anydescrptr_t task = ReadTask(kRollbackId);
    EXPECT_EQ(Text(Task(task).header.name), "Rollback");
    EXPECT_EQ(Task(task).settings.GetSerId(), 0x5a37dd50u);
    // The body has no fields, so the header's delay is what can show that the apply reached the
    // stored task.
    Task(task).header.schedule.startDelay = 12;
    ASSERT_EQ(Facade().ApplyTaskSettings(kRollbackId, task), 0u) << Failures();
    EXPECT_EQ(tm.Find("Rollback")->m_profile.m_data.m_schedule.m_startDelay, 12u);

    // With a record of another type the read fails on the converter's check.
    ASSERT_EQ(tm.SetSettings("Rollback", *cInventoryScanSettings().object()), 0u);
    zul::anydescrptr_t none;
    EXPECT_NE(Facade().GetTaskSettings(kRollbackId, none), 0u);
    // A failed read must leave the caller's pointer empty; the failure text then shows that the
    // converter refused the record and not some earlier step.
    EXPECT_TRUE(none.empty());
    EXPECT_NE(Failures().find("rollback_update_settings_converter"), std::string::npos) << Failures();
}

TEST_F(ScanUpdateTasksTest, ATaskAppliedUnderANewNameIsTakenAwayWhenItsBodyCannotBeWritten) {
    // No defaults are registered for these task types, so the task manager gives a new task
    // profile no settings record: the body's check fails and the task that the apply created
    // goes again.
    const struct {
        const char* id;
        const char* readFrom;
        const char* name;
    } cases[] = {{"9ffcb323@ods@Scan_New", kObjectsScanId, "Scan_New"},
                 {"216420bf@inventory@Inventory_New", kInventoryScanId, "Inventory_New"},
                 {"5fdce2e7@updater@Updater_New", kUpdaterId, "Updater_New"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The body comes from an existing task and converts without trouble, so the failure can be
        // put down to the new task having no record to write into.
        zul::anydescrptr_t task = ReadTask(c.readFrom);
        // The new name is set in the header as well as in the id, so the two agree on the profile
        // to be created.
        Task(task).header.name = zul::string8_t(c.name);
        EXPECT_EQ(Facade().ApplyTaskSettings(c.id, task), 0xa07f0001u);
        // Null shows that the profile created during the apply was removed, and no empty task is
        // left under the new name.
        EXPECT_EQ(tm.Find(c.name), nullptr);
    }
}

TEST_F(ScanUpdateTasksTest, ATaskAppliedUnderANewNameIsCreatedWithItsBody) {
    // The task manager gives a new task of a known type that type's default settings, which the
    // apply then overwrites with the task's body.
    // The scan's defaults carry their compound-files record, as a scan record always does.
    cScanSettings scanDefaults;
    ASSERT_EQ(scanDefaults.m_compoundFlags.create(cCompoundScanFlags::kSerId), 0u);
    // The defaults must be in place before the first apply below. The previous test runs the same
    // new names without them and expects 0xa07f0001.
    ASSERT_EQ(tm.SetTaskTypeDefaults("ods", *scanDefaults.object()), 0u);
    ASSERT_EQ(tm.SetTaskTypeDefaults("inventory", *cInventoryScanSettings().object()), 0u);
    ASSERT_EQ(tm.SetTaskTypeDefaults("updater", *UpdaterTaskSettings().object()), 0u);
    const struct {
        const char* id;
        const char* readFrom;
        const char* name;
    } cases[] = {{"9ffcb323@ods@Scan_New", kObjectsScanId, "Scan_New"},
                 {"216420bf@inventory@Inventory_New", kInventoryScanId, "Inventory_New"},
                 {"5fdce2e7@updater@Updater_New", kUpdaterId, "Updater_New"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        zul::anydescrptr_t task = ReadTask(c.readFrom);
        Task(task).header.name = zul::string8_t(c.name);
        // 41 differs from the 5 of the source task, so the delay found later can come from this
        // apply alone.
        Task(task).header.schedule.startDelay = 41;
        ASSERT_EQ(Facade().ApplyTaskSettings(c.id, task), 0u) << Failures();
        ASSERT_NE(tm.Find(c.name), nullptr);
        EXPECT_EQ(tm.Find(c.name)->m_profile.m_data.m_schedule.m_startDelay, 41u);
        // Read by the new id, so the comparison covers the stored task with its header, body and
        // flags, not the structure still held in memory.
        zul::anydescrptr_t back = ReadTask(c.id);
        EXPECT_EQ(Text(Task(back).header.name), c.name);
        EXPECT_EQ(Json(back), Json(task));
    }
    // The body reached the new task's record, not the defaults.
    const cScanSettings& scan = Stored<cScanSettings>("Scan_New");
    // An ASSERT because the next line uses entry 0. Two objects, type 33 and priority 100 are
    // values of the filled Scan_Objects record, from which this body was read.
    ASSERT_EQ(scan.m_vScanObjects.size(), 2u);
    EXPECT_EQ(scan.m_vScanObjects[0].m_nObjType, 33u);
    EXPECT_EQ(scan.m_nThreadPriority, 100u);
    EXPECT_EQ(FlagsOf(scan, scan.m_nThreadPriority), kBoth);
    // The task it was read from is untouched.
    EXPECT_EQ(tm.Find("Scan_Objects")->m_profile.m_data.m_schedule.m_startDelay, 5u);
}

}  // namespace
