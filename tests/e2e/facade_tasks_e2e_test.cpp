// The facade's task operations through the loaded module over the host's task manager. Task
// settings round-trip with the integrity check, a kind that converts only its task header;
// kinds whose converter body is not built yet fail with "Not implemented".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_contract/task_settings.h"
#include "host/module_services/customization_service.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/statistics/statistics_registration.h"
#include "meta/any_ptr.h"
#include "module/task_info.h"
#include "facade_host_test.h"
#include "product/statistics/statistics_records.h"

namespace {

using pex_settings_compatibility::ISettingsCompatibilityFacade;
using pex_settings_compatibility::TaskInfo;
using pex_settings_compatibility::TaskSettings;
using Call = host::TesselTaskManager::Call;

// Three parts joined by @: the settings kind in hex, the profile type and the profile name. The
// tests below get kind 0x16eaacfe, type integrity_check and name IntegrityCheck back from a read
// by this id.
constexpr char kTaskId[] = "16eaacfe@integrity_check@IntegrityCheck";
// The statistics are stored under the first id and come back from the facade under the second, so
// a read has to convert them.
constexpr std::uint32_t kIntegrityStatisticsRecord = 0xb8541968u;
constexpr std::uint32_t kIntegrityStatisticsLayer = 0x582e90bcu;

// Starts each test with two integrity_check tasks, one inside the Protection group and one outside
// it, neither with statistics. Tests that need statistics add them with SetStatistics.
class LoadedFacadeTasksTest : public e2e::FacadeHostTest {
protected:
    void SetUp() override {
        host::RegisterStatisticsRecords(root);
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Protection", "Protection"), nullptr);
        AddTask("IntegrityCheck", "Protection");
        AddTask("IntegrityCheckNightly");
        // Ties runtime id 11 to the profile; the lookups by number below depend on it.
        tm.AddTask(11, "IntegrityCheck");
    }
    cTmProfileTree* AddTask(const char* name, const char* parent = nullptr) {
        cTmProfileTree* task = tm.AddProfile(name, "integrity_check", parent);
        EXPECT_NE(task, nullptr);
        // A task with flags 1 appears in the current task list, while one with flags 3 is left
        // out, as the list test shows.
        if (task) task->m_profile.m_base.m_flags = 1;
        return task;
    }
    // Fills the two fields the tests can observe: value20 comes back as the task's progress, and
    // both open the converted statistics. A failed ASSERT here leaves only this helper, and the
    // calling test runs on.
    void SetStatistics(const char* name, std::uint32_t value16, std::uint32_t value20) {
        cSerObj holder;
        ASSERT_EQ(holder.create(kIntegrityStatisticsRecord), 0u);
        auto* record = reinterpret_cast<cTaskStatistics*>(holder.get());
        record->m_value16 = value16;
        record->m_value20 = value20;
        ASSERT_EQ(tm.SetStatistics(name, *holder.get()), 0u);
    }
    static std::string Text(const zul::string8_t& s) { return std::string(s.begin(), s.end()); }
    // The cast is unchecked, so the pointer must already be known to hold a TaskSettings. The
    // reference is valid only while p keeps its object.
    static const TaskSettings& Task(const zul::anydescrptr_t& p) { return *static_cast<const TaskSettings*>(p.get()); }
};

TEST_F(LoadedFacadeTasksTest, TaskSettingsReadApplyRead) {
    zul::anydescrptr_t settings;
    ASSERT_EQ(Facade().GetTaskSettings(kTaskId, settings), 0u);
    ASSERT_EQ(settings.GetSerId(), pex_settings_compatibility::kTaskSettingsSerid);
    EXPECT_EQ(Text(Task(settings).header.name), "IntegrityCheck");
    EXPECT_EQ(Task(settings).settings.GetSerId(), 0x16eaacfeu);

    // Gone, then applied: the task is created again with the header it was read with.
    ASSERT_EQ(tm.DeleteProfile2("IntegrityCheck", 0), 0u);
    ASSERT_EQ(Facade().ApplyTaskSettings(kTaskId, settings), 0u);
    ASSERT_NE(tm.Find("IntegrityCheck"), nullptr);
    zul::anydescrptr_t again;
    // Reads into a fresh pointer, so the values compared come from the recreated task and not from
    // the first read.
    ASSERT_EQ(Facade().GetTaskSettings(kTaskId, again), 0u);
    EXPECT_EQ(Text(Task(again).header.name), "IntegrityCheck");
    EXPECT_EQ(Text(Task(again).header.type), "integrity_check");
}

TEST_F(LoadedFacadeTasksTest, AFailedApplyDeletesTheTaskItCreated) {
    zul::anydescrptr_t settings;
    ASSERT_EQ(Facade().GetTaskSettings(kTaskId, settings), 0u);
    ASSERT_EQ(tm.DeleteProfile2("IntegrityCheck", 0), 0u);
    // Creating the profile still works and writing its settings fails, which leaves the apply with
    // a half-made task to remove.
    tm.FailCall(Call::SetProfileInfo, 0x80000040u);
    EXPECT_EQ(Facade().ApplyTaskSettings(kTaskId, settings), 0x80000040u);
    EXPECT_EQ(tm.Find("IntegrityCheck"), nullptr);
    EXPECT_EQ(tm.CallCount(Call::CreateProfile), 1u);
    // The test's own removal went through DeleteProfile2, which is counted apart, so this one call
    // is the apply undoing its CreateProfile.
    EXPECT_EQ(tm.CallCount(Call::DeleteProfile), 1u);
}

TEST_F(LoadedFacadeTasksTest, TheTaskListAndTheInfoOfOneTask) {
    AddTask("Hidden")->m_profile.m_base.m_flags = 3;
    tm.Find("IntegrityCheck")->m_profile.m_base.m_value92 = 0x300031u;
    SetStatistics("IntegrityCheck", 1, 64);

    zul::types::vector_t<TaskInfo> list;
    ASSERT_EQ(Facade().GetCurrentTaskList(list), 0u);
    // The tree holds three integrity_check profiles, but Hidden is left out, as are the Product
    // and Protection profiles.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Text(list[0].name), "IntegrityCheck");  // from inside the protection group
    EXPECT_EQ(list[0].progress, 64u);
    EXPECT_EQ(Text(list[1].name), "IntegrityCheckNightly");
    EXPECT_EQ(list[1].settingsId, 0x16eaacfeu);

    TaskInfo info;
    ASSERT_EQ(Facade().GetTaskInfo(kTaskId, info, true), 0u);
    EXPECT_EQ(info.progress, 64u);
    EXPECT_EQ(info.settingsId, 0x16eaacfeu);
    ASSERT_EQ(Facade().GetTaskInfoById(11, info), 0u);
    EXPECT_EQ(Text(info.name), "IntegrityCheck");
    ASSERT_EQ(Facade().GetTaskInfoByProfileName("IntegrityCheckNightly", info), 0u);
    // Nothing was stored for this task, and its progress reads 0xffffffff, which keeps it distinct
    // from a real progress of 0.
    EXPECT_EQ(info.progress, 0xffffffffu);
    EXPECT_EQ(Facade().GetTaskInfoByProfileName("Missing", info), 0x8000004cu);
}

TEST_F(LoadedFacadeTasksTest, StatisticsReadThroughTheFacade) {
    // Starts as true so that the false below can only have been written by the call.
    bool has = true;
    ASSERT_EQ(Facade().IsSupportedTaskStatistics("IntegrityCheck", &has), 0u);
    EXPECT_FALSE(has);
    SetStatistics("IntegrityCheck", 5, 6);
    ASSERT_EQ(Facade().IsSupportedTaskStatistics("IntegrityCheck", &has), 0u);
    EXPECT_TRUE(has);

    zul::anydescrptr_t statistics;
    ASSERT_EQ(Facade().GetTaskStatistics("IntegrityCheck", statistics), 0u);
    EXPECT_EQ(statistics.GetSerId(), kIntegrityStatisticsLayer);
    std::uint32_t header[2] = {};
    // Compares the first eight bytes of the converted structure: value16 (5) comes first, then
    // value20 (6).
    std::memcpy(header, statistics.get(), sizeof header);
    EXPECT_EQ(header[0], 5u);
    EXPECT_EQ(header[1], 6u);

    TaskInfo info;
    zul::anydescrptr_t byRuntime;
    ASSERT_EQ(Facade().GetTaskInfoByRuntimeId(11, info, byRuntime), 0u);
    EXPECT_EQ(byRuntime.GetSerId(), kIntegrityStatisticsLayer);
    // A missing profile gives 0xa07f0003 here, whereas GetTaskInfoByProfileName answers 0x8000004c
    // for the same name.
    EXPECT_EQ(Facade().GetTaskStatistics("Missing", statistics), 0xa07f0003u);
}

// Pairs what the task manager returns with what the facade reports. 0x80000067 and the non-zero
// success 3 both become 0, two failures get codes of the facade's own, and 0x80000040 passes
// through unchanged.
TEST_F(LoadedFacadeTasksTest, DeleteTaskOverEachRawResult) {
    const struct {
        std::uint32_t raw, result;
    } cases[] = {{0x80000067u, 0u},
                 {0x8000004cu, 0xa07f0003u},
                 {0x800000c0u, 0xa07f0005u},
                 {0x00000003u, 0u},
                 {0x80000040u, 0x80000040u}};
    for (const auto& c : cases) {
        tm.FailCall(Call::DeleteProfile2, c.raw);
        EXPECT_EQ(Facade().DeleteTask(kTaskId), c.result) << std::hex << c.raw;
    }
    // The injected results replaced the real deletion, so the task is still there even after the
    // cases reported as 0. Clearing the injection with 0 lets the next call delete it.
    EXPECT_NE(tm.Find("IntegrityCheck"), nullptr);
    tm.FailCall(Call::DeleteProfile2, 0);
    EXPECT_EQ(Facade().DeleteTask(kTaskId), 0u);
    EXPECT_EQ(tm.Find("IntegrityCheck"), nullptr);
}

class CustomizedLoadedFacadeTasksTest : public LoadedFacadeTasksTest {
protected:
    // The customization is registered before any test calls Facade(), which creates the facade on
    // first use.
    void SetUp() override {
        LoadedFacadeTasksTest::SetUp();
        services.RegisterCustomization(*locator);
    }
};

TEST_F(CustomizedLoadedFacadeTasksTest, TheWrapperVetoesTaskAppliesAndPassesTheOtherTaskOperationsOn) {
    zul::anydescrptr_t settings;
    ASSERT_EQ(Facade().GetTaskSettings(kTaskId, settings), 0u);
    services.customization->RefuseApplyTaskSettings(0x80000051u);
    // With the task gone, an apply that got past the veto would have to create it, so a
    // CreateProfile count of 0 shows that it was stopped earlier.
    ASSERT_EQ(tm.DeleteProfile2("IntegrityCheck", 0), 0u);
    EXPECT_EQ(Facade().ApplyTaskSettings(kTaskId, settings), 0x80000051u);
    EXPECT_EQ(tm.CallCount(Call::CreateProfile), 0u);

    // The remaining operations need the task again, so both the profile and its runtime id are put
    // back.
    AddTask("IntegrityCheck");
    tm.AddTask(11, "IntegrityCheck");
    TaskInfo info;
    EXPECT_EQ(Facade().GetTaskInfo(kTaskId, info, false), 0u);
    EXPECT_EQ(Facade().GetTaskInfoById(11, info), 0u);
    EXPECT_EQ(Facade().GetTaskInfoByProfileName("IntegrityCheck", info), 0u);
    bool has = true;
    EXPECT_EQ(Facade().IsSupportedTaskStatistics("IntegrityCheck", &has), 0u);
    EXPECT_FALSE(has);
    zul::types::vector_t<TaskInfo> list;
    EXPECT_EQ(Facade().GetCurrentTaskList(list), 0u);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Facade().DeleteTask(kTaskId), 0u);
    EXPECT_EQ(tm.Find("IntegrityCheck"), nullptr);
}

}  // namespace
