// Deleting a task: the task manager's raw answer decides the result.
#include "facade_tasks_fixture.h"

namespace {

using namespace facade_tasks_test;
using Call = host::TesselTaskManager::Call;

constexpr char kDeletePrefix[] = "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::DeleteTask] ";

// Starts every test with the one profile that the third part of kIntegrityTaskId names, so a
// delete can fail only through the answer the test sets or through a bad id.
class FacadeDeleteTaskTest : public FacadeTasksTest {
protected:
    void SetUp() override { AddTask("IntegrityCheck", "integrity_check"); }
};

TEST_F(FacadeDeleteTaskTest, ADeletedTaskIsGone) {
    EXPECT_EQ(Facade().DeleteTask(kIntegrityTaskId), 0u);
    EXPECT_EQ(tm.Find("IntegrityCheck"), nullptr);
    // A second delete finds nothing.
    EXPECT_EQ(Facade().DeleteTask(kIntegrityTaskId), 0xa07f0003u);
    EXPECT_TRUE(Traced(300, std::string(kDeletePrefix) + "not found IntegrityCheck"));
}

TEST_F(FacadeDeleteTaskTest, EachRawResultOfTheTable) {
    // Rows are matched on the raw answer, before it is mapped. So 0x8000004c gives 0xa07f0003,
    // while 0x800000c5 only becomes 0x8000004c by the mapping and stays that. The top bit does not
    // settle the result either: 0x80000067 has it set and still gives 0, and 3 and 1 have it clear
    // but leave a level 500 line.
    struct Case {
        std::uint32_t raw;
        std::uint32_t result;
        const char* trace;  // a text of the line traced for it, level given below
        std::uint32_t level;
    } cases[] = {
        {0x80000067u, 0u, nullptr, 0},
        {0x8000004cu, 0xa07f0003u, "not found IntegrityCheck", 300},
        {0x800000c0u, 0xa07f0005u, "operation not compatible for IntegrityCheck", 300},
        {0x00000003u, 0u, " DeleteProfile2(IntegrityCheck) returned uncommon result 0x00000003", 500},
        {0x00000001u, 0u, " DeleteProfile2(IntegrityCheck) returned uncommon result 0x00000001", 500},
        {0x80000040u, 0x80000040u, " failed DeleteProfile2(IntegrityCheck)", 300},
        {0x800000c5u, 0x8000004cu, " failed DeleteProfile2(IntegrityCheck)", 300},  // mapped before it fails
    };
    for (const Case& c : cases) {
        // The set value is returned in place of a real delete. That is why one profile serves all
        // the rows and must still be there after those that give 0.
        tm.FailCall(Call::DeleteProfile2, c.raw);
        EXPECT_EQ(Facade().DeleteTask(kIntegrityTaskId), c.result) << std::hex << c.raw;
        if (c.trace) {
            EXPECT_TRUE(Traced(c.level, c.trace)) << std::hex << c.raw;
        }
        EXPECT_NE(tm.Find("IntegrityCheck"), nullptr);
    }
}

TEST_F(FacadeDeleteTaskTest, OnlyAFailureTheTableDoesNotNameIsReported) {
    tm.FailCall(Call::DeleteProfile2, 0x8000004cu);
    EXPECT_EQ(Facade().DeleteTask(kIntegrityTaskId), 0xa07f0003u);
    tm.FailCall(Call::DeleteProfile2, 0x800000c0u);
    EXPECT_EQ(Facade().DeleteTask(kIntegrityTaskId), 0xa07f0005u);
    // Both answers so far are in the table and must leave the recorder empty, so the single report
    // counted below comes from 0x80000040.
    EXPECT_EQ(reports.Count(), 0u);
    tm.FailCall(Call::DeleteProfile2, 0x80000040u);
    EXPECT_EQ(Facade().DeleteTask(kIntegrityTaskId), 0x80000040u);
    EXPECT_EQ(Facade().DeleteTask(kIntegrityTaskId), 0x80000040u);
    EXPECT_EQ(reports.Count(), 1u);  // once for the place
}

TEST_F(FacadeDeleteTaskTest, ABadTaskIdAsksTheTaskManagerNothing) {
    // A failed check carries no result code of its own.
    EXPECT_EQ(Facade().DeleteTask("IntegrityCheck"), 0x80000151u);
    // Here all three parts are present, but xyz is no hexadecimal number; the id before it has no
    // separator at all.
    EXPECT_EQ(Facade().DeleteTask("xyz@integrity_check@IntegrityCheck"), 0x80000151u);
    EXPECT_TRUE(Traced(300, std::string(kDeletePrefix)));
    // A count of zero shows that the id is refused before the task manager is called, not that the
    // manager turned the delete down.
    EXPECT_EQ(tm.CallCount(Call::DeleteProfile2), 0u);
    EXPECT_NE(tm.Find("IntegrityCheck"), nullptr);
}

}  // namespace
