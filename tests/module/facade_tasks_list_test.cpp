// The task list of the facade: which profiles of the task manager's tree count as tasks, the
// groups that stand for their children, the kind each task is reported with, and the list the
// caller already holds.
#include "facade_tasks_fixture.h"

namespace {

using namespace facade_tasks_test;

constexpr char kListPrefix[] = "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetCurrentTaskList] ";

class FacadeTaskListTest : public FacadeTasksTest {
protected:
    std::vector<std::string> Names(const zul::types::vector_t<TaskInfo>& list) {
        std::vector<std::string> names;
        for (const TaskInfo& t : list) names.push_back(Text(t.name));
        return names;
    }
};

TEST_F(FacadeTaskListTest, GroupsStandForTheirChildrenAndTheFlagsDecide) {
    ASSERT_NE(tm.AddProfile("Protection", "Protection"), nullptr);
    ASSERT_NE(tm.AddProfile("Controls", "Controls"), nullptr);
    AddTask("Check1", "integrity_check", "Protection");
    AddTask("Rollback", "rollback", "Controls");
    // Beside them, at the top of the tree:
    AddTask("Product", "integrity_check");                               // never a task
    AddTask("NoFlag", "integrity_check")->m_profile.m_base.m_flags = 0;  // bit 0 clear
    AddTask("Bit1", "integrity_check")->m_profile.m_base.m_flags = 3;    // bit 1 set
    AddTask("Word2", "integrity_check")->m_profile.m_base.m_value80 = 1;
    AddTask("Kind5", "integrity_check")->m_profile.m_base.m_origin = 5;
    cTmProfileTree* cloud = AddTask("CloudControl", "integrity_check");
    cloud->m_profile.m_base.m_flags = 2;  // listed whatever its flags
    cloud->m_profile.m_base.m_value80 = 9;
    AddTask("Check2", "integrity_check");
    // Children of a profile that is not a group are not looked at.
    AddTask("Nested", "integrity_check", "Check2");

    zul::types::vector_t<TaskInfo> list;
    ASSERT_EQ(Facade().GetCurrentTaskList(list), 0u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Check1", "Rollback", "CloudControl", "Check2"}));
    for (const TaskInfo& t : list) {
        EXPECT_EQ(t.settingsId, Text(t.type) == "rollback" ? 0x5a37dd50u : kIntegrityCheck) << Text(t.name);
        EXPECT_EQ(t.startTime.value(), 116444736000000000ull);  // the full form
    }
    EXPECT_EQ(Lines(800, std::string(kListPrefix) + "Tasks list from TM: [ Check1(integrity_check),"
                                                    "Rollback(rollback),CloudControl(integrity_check),"
                                                    "Check2(integrity_check) ]")
                  .size(),
              1u);
}

TEST_F(FacadeTaskListTest, AnUnsupportedTaskIsTracedAndLeftOutAndTheCallersListIsKept) {
    AddTask("Check1", "integrity_check");
    AddTask("Strange", "no_such_task_type");
    zul::types::vector_t<TaskInfo> list;
    TaskInfo earlier;
    earlier.name = zul::string8_t("Earlier");
    list.push_back(std::move(earlier));
    ASSERT_EQ(Facade().GetCurrentTaskList(list), 0u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Earlier", "Check1"}));
    EXPECT_EQ(Lines(300, std::string(kListPrefix) + "Unsupported task: Strange@no_such_task_type").size(), 1u);
    EXPECT_EQ(Lines(800, std::string(kListPrefix) + "Tasks list: [ Earlier(),Check1(integrity_check) ]").size(), 1u);
}

TEST_F(FacadeTaskListTest, AnUnreadableTreeFailsAndLeavesTheListAsItWas) {
    AddTask("Check1", "integrity_check");
    tm.FailCall(host::TesselTaskManager::Call::GetProfileInfo, 0x80000040u);
    zul::types::vector_t<TaskInfo> list;
    EXPECT_EQ(Facade().GetCurrentTaskList(list), 0x80000040u);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(Traced(300, "settings_compatibility_facade_impl"));
}

}  // namespace
