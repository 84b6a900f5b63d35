// The settings of one task through the facade, with a task kind that converts only its header
// (IntegrityCheck): kinds whose converter body is not built yet fail with "Not implemented".
// A failed apply removes the task it created and leaves one that was there.
#include "host_contract/task_settings.h"
#include "facade_tasks_fixture.h"
#include "meta/any_ptr.h"

namespace {

using namespace facade_tasks_test;
using Call = host::TesselTaskManager::Call;
using pex_settings_compatibility::TaskSettings;

constexpr char kApplyPrefix[] = "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::ApplyTaskSettings] ";

class FacadeTaskSettingsTest : public FacadeTasksTest {
protected:
    void SetUp() override {
        tm.AddTaskType("integrity_check", 1);
        // Every host has the protection group; saving a task looks at it.
        ASSERT_NE(tm.AddProfile("Protection", "Protection"), nullptr);
        cTmProfileTree* task = AddTask("IntegrityCheck", "integrity_check");
        ASSERT_EQ(task->m_profile.m_base.m_text.assign(u"Integrity", tessel::cCP_UNICODE), 0u);
        // Another task of the kind keeps the kind installed while the one under test is gone.
        AddTask("IntegrityCheckNightly", "integrity_check");
    }
    // The task's settings as the facade reads them.
    zul::anydescrptr_t Read(const char* taskId = kIntegrityTaskId) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetTaskSettings(taskId, out), 0u);
        return out;
    }
    static const TaskSettings& Task(const zul::anydescrptr_t& p) { return *static_cast<const TaskSettings*>(p.get()); }
};

TEST_F(FacadeTaskSettingsTest, ReadingATaskGivesItsHeader) {
    const zul::anydescrptr_t settings = Read();
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings.GetSerId(), pex_settings_compatibility::kTaskSettingsSerid);
    EXPECT_EQ(Text(Task(settings).header.name), "IntegrityCheck");
    EXPECT_EQ(Text(Task(settings).header.type), "integrity_check");
    EXPECT_EQ(Task(settings).settings.GetSerId(), kIntegrityCheck);
    EXPECT_TRUE(Traced(700,
                       "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskSettings] taskId: "
                       "16eaacfe@integrity_check@IntegrityCheck begin"));
}

TEST_F(FacadeTaskSettingsTest, ReadFailures) {
    zul::anydescrptr_t out;
    EXPECT_EQ(Facade().GetTaskSettings("16eaacfe@integrity_check@Missing", out), 0xa07f0003u);
    EXPECT_TRUE(Traced(300,
                       "settings_compatibility_facade_impl:536((((tERROR)(m_tm->GetProfileInfo("
                       "parser.profileName.c_str(), &profile)) & 0x80000000) == 0)),(bool) failed: "));
    EXPECT_TRUE(Traced(300, "result = false"));
    EXPECT_EQ(Facade().GetTaskSettings("4b741d57@oas@IntegrityCheck", out), 0xa07f0002u);
    EXPECT_EQ(Facade().GetTaskSettings("0x16eaacfe@integrity_check@IntegrityCheck", out), 0x80000151u);
    EXPECT_TRUE(out.empty());
}

TEST_F(FacadeTaskSettingsTest, ApplyingATaskThatIsNotThereCreatesIt) {
    const zul::anydescrptr_t settings = Read();
    ASSERT_EQ(tm.DeleteProfile2("IntegrityCheck", 0), 0u);
    ASSERT_EQ(Facade().ApplyTaskSettings(kIntegrityTaskId, settings), 0u);
    ASSERT_NE(tm.Find("IntegrityCheck"), nullptr);
    EXPECT_TRUE(Traced(700, std::string(kApplyPrefix) + "task settings serid: 0x16eaacfe"));
    EXPECT_TRUE(Traced(
        700, std::string(kApplyPrefix) + "taskId: 16eaacfe@integrity_check@IntegrityCheck, id:0x4ab9be17 begin"));
    // Read again: the same header.
    const zul::anydescrptr_t again = Read();
    EXPECT_EQ(Text(Task(again).header.name), "IntegrityCheck");
    EXPECT_EQ(std::u16string(Task(again).header.displayName.begin(), Task(again).header.displayName.end()),
              std::u16string(Task(settings).header.displayName.begin(), Task(settings).header.displayName.end()));
}

TEST_F(FacadeTaskSettingsTest, AFailedApplyRemovesTheTaskItCreated) {
    const zul::anydescrptr_t settings = Read();
    ASSERT_EQ(tm.DeleteProfile2("IntegrityCheck", 0), 0u);
    tm.FailCall(Call::SetProfileInfo, 0x80000040u);  // the save fails
    // The save's own code comes back.
    EXPECT_EQ(Facade().ApplyTaskSettings(kIntegrityTaskId, settings), 0x80000040u);
    EXPECT_EQ(tm.Find("IntegrityCheck"), nullptr);
    EXPECT_EQ(tm.CallCount(Call::DeleteProfile), 1u);
    EXPECT_FALSE(Lines(300, kApplyPrefix).empty());
}

TEST_F(FacadeTaskSettingsTest, AFailedApplyLeavesATaskThatWasThere) {
    const zul::anydescrptr_t settings = Read();
    tm.FailCall(Call::SetProfileInfo, 0x80000040u);
    EXPECT_EQ(Facade().ApplyTaskSettings(kIntegrityTaskId, settings), 0x80000040u);
    EXPECT_NE(tm.Find("IntegrityCheck"), nullptr);
    EXPECT_EQ(tm.CallCount(Call::DeleteProfile), 0u);
}

TEST_F(FacadeTaskSettingsTest, OnlyATaskStructureIsApplied) {
    EXPECT_EQ(Facade().ApplyTaskSettings(kIntegrityTaskId, zul::anydescrptr_t()), 0x80000151u);
    const zul::StructDescriptor* kind = meta->Peek(kIntegrityCheck);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(Facade().ApplyTaskSettings(kIntegrityTaskId, zul::anydescrptr_t(kind, allocator.get())), 0x80000151u);
    EXPECT_TRUE(Traced(300, "settings_compatibility_facade_impl"));
    EXPECT_EQ(tm.CallCount(Call::CreateProfile), 0u);
    // A kind the task type does not support is refused first.
    EXPECT_EQ(Facade().ApplyTaskSettings("4b741d57@oas@IntegrityCheck", Read()), 0xa07f0002u);
}

TEST_F(FacadeTaskSettingsTest, AGroupTaskNameReadsAsALocalTaskButAppliesAndInformsAsAGroupTask) {
    // A kind that only local tasks have: the settings type decides whether it is supported.
    tm.AddTaskType("sim_on_access", 3);
    AddTask("Sim$ak_5", "sim_on_access");
    const char* taskId = "3414cafa@sim_on_access@Sim$ak_5";
    zul::anydescrptr_t settings;
    ASSERT_EQ(Facade().GetTaskSettings(taskId, settings), 0u);
    EXPECT_EQ(Facade().ApplyTaskSettings(taskId, settings), 0xa07f0002u);
    TaskInfo info;
    EXPECT_EQ(Facade().GetTaskInfo(taskId, info, false), 0xa07f0002u);
    // Without the marker's number the same profile is a local task.
    AddTask("Sim$ak_0", "sim_on_access");
    EXPECT_EQ(Facade().GetTaskInfo("3414cafa@sim_on_access@Sim$ak_0", info, false), 0u);
}

}  // namespace
