// The facade's task info and statistics operations over the host's task manager: the two forms
// of the task record, the request flags of each read, the failures each one answers, and the
// statistics converted through the registry.
#include <cstring>

#include "facade_tasks_fixture.h"
#include "meta/any_ptr.h"

namespace {

using namespace facade_tasks_test;
using pex_settings_compatibility::MakeTaskInfo;
using pex_settings_compatibility::TaskInfoForm;

// 1 January 1970 in 100-nanosecond ticks since 1 January 1601. A record time of n seconds is
// expected as this value plus n * 10000000.
constexpr std::uint64_t kEpochTicks = 116444736000000000ull;
// The one state in these tests for which a progress is given; 0x300030, one below it, gives none.
constexpr std::uint32_t kRunning = 0x300031u;
constexpr std::uint32_t kIntegrityStatistics = 0xb8541968u;  // record type of "integrity_check"
constexpr std::uint32_t kBaseStatistics = 0x161b00u;         // no converter: header only

class FacadeTaskInfoTest : public FacadeTasksTest {
protected:
    // Points into the task manager's tree, so a test can change the profile between two reads
    // without looking it up again.
    cTmProfileTree* task = nullptr;
    void SetUp() override {
        tm.AddTaskType("integrity_check", 1);
        task = AddTask("IntegrityCheck", "integrity_check");
        ASSERT_NE(task, nullptr);
        ASSERT_EQ(task->m_profile.m_base.m_text.assign(u"Check", tessel::cCP_UNICODE), 0u);
        auto& base = task->m_profile.m_base;
        base.m_origin = 4;          // kind
        // Zero gives flagB true, the reverse of flagA, which needs its bit set. A value of 1 here
        // also hides the progress.
        base.m_value76 = 0;         // word1: flagB
        // 0x11: bit 0 puts the profile among the tasks and bit 4 is read as flagA.
        base.m_flags = 1u | 0x10u;  // listed, flagA
        base.m_value88 = 77;        // word4: value
        base.m_value92 = kRunning;  // state
        base.m_values96[0] = 1000;  // start, seconds
        base.m_values96[1] = 0;     // finish
        // Ties the number 7 to the profile for the reads by id; -3 and 8 are left without a task.
        tm.AddTask(7, "IntegrityCheck");
    }
};

TEST_F(FacadeTaskInfoTest, TheTwoFormsOfTheTaskRecord) {
    // The statistics are there for both forms, so the progress missing from the basic one is due
    // to the form and not to a missing record.
    SetStatistics("IntegrityCheck", kIntegrityStatistics, 1, 42);
    ASSERT_NE(tm.Find("IntegrityCheck")->m_profile.m_extra.get(), nullptr);
    const cTmProfile& profile = task->m_profile;

    const TaskInfo basic = MakeTaskInfo(profile, TaskInfoForm::Basic);
    EXPECT_EQ(Text(basic.name), "IntegrityCheck");
    EXPECT_EQ(Text(basic.type), "integrity_check");
    EXPECT_EQ(std::u16string(basic.displayName.begin(), basic.displayName.end()), u"Check");
    EXPECT_TRUE(basic.flagA);
    EXPECT_TRUE(basic.flagB);
    EXPECT_TRUE(basic.kind4);
    EXPECT_EQ(basic.value, 77u);
    EXPECT_EQ(basic.state, kRunning);
    // All bits set stands for a progress that is not known, which keeps it apart from a real 0.
    EXPECT_EQ(basic.progress, 0xffffffffu);
    // The basic form leaves the times at 0 although the profile holds a start of 1000 seconds.
    EXPECT_EQ(basic.startTime.value(), 0u);
    // The profile does not supply this field; GetTaskInfo gets it from the first part of the task
    // id.
    EXPECT_EQ(basic.settingsId, 0u);

    const TaskInfo full = MakeTaskInfo(profile, TaskInfoForm::Full);
    EXPECT_EQ(full.progress, 42u);  // the statistics header's second value
    // 116444736000000000 + 10000000000 = 116444746000000000.
    EXPECT_EQ(full.startTime.value(), kEpochTicks + 1000ull * 10000000ull);
    // A finish of 0 seconds is converted like any other time and becomes the epoch, so a caller
    // cannot test for 0 to find an unfinished task.
    EXPECT_EQ(full.finishTime.value(), kEpochTicks);
}

TEST_F(FacadeTaskInfoTest, ProgressIsKnownOnlyForARunningTaskWithStatistics) {
    struct Case {
        std::uint32_t word1, state;
        bool statistics;
        std::uint32_t progress;
    } cases[] = {
        {0, kRunning, true, 42},
        {1, kRunning, true, 0xffffffffu},
        {0, 0x300030u, true, 0xffffffffu},
        {0, kRunning, false, 0xffffffffu},
    };
    // The first row meets all three conditions, and each later row breaks exactly one of them.
    for (const Case& c : cases) {
        task->m_profile.m_base.m_value76 = c.word1;
        task->m_profile.m_base.m_value92 = c.state;
        // Drops the record of the row before; without this the last row would still find
        // statistics and report 42.
        task->m_profile.m_extra.reset();
        if (c.statistics) SetStatistics("IntegrityCheck", kIntegrityStatistics, 1, 42);
        EXPECT_EQ(MakeTaskInfo(task->m_profile, TaskInfoForm::Full).progress, c.progress)
            << c.word1 << " " << c.state << " " << c.statistics;
    }
    // flagA is bit 4 of the flags alone; kind4 is kind 4 alone.
    task->m_profile.m_base.m_flags = 0xffffffefu;
    task->m_profile.m_base.m_origin = 5;
    // Every flag bit but bit 4 is set and the kind is one above 4, so a looser check, such as
    // nonzero flags or a kind of at least 4, would fail here.
    const TaskInfo info = MakeTaskInfo(task->m_profile, TaskInfoForm::Basic);
    EXPECT_FALSE(info.flagA);
    EXPECT_FALSE(info.kind4);
}

TEST_F(FacadeTaskInfoTest, GetTaskInfoReadsWithProgressOnlyWhenAsked) {
    SetStatistics("IntegrityCheck", kIntegrityStatistics, 1, 42);
    TaskInfo info;
    // Without progress the request flags are 0, but the record is still made in the full form: the
    // start time is filled in, unlike in the read by profile name.
    ASSERT_EQ(Facade().GetTaskInfo(kIntegrityTaskId, info, false), 0u);
    EXPECT_EQ(tm.LastRequestFlags(), 0u);
    EXPECT_EQ(info.settingsId, kIntegrityCheck);
    EXPECT_EQ(info.progress, 0xffffffffu);  // the task manager left the statistics out
    EXPECT_EQ(info.startTime.value(), kEpochTicks + 1000ull * 10000000ull);

    ASSERT_EQ(Facade().GetTaskInfo(kIntegrityTaskId, info, true), 0u);
    // Bit 0x100 asks the task manager to include the statistics, from which the progress is taken.
    EXPECT_EQ(tm.LastRequestFlags(), 0x100u);
    EXPECT_EQ(info.progress, 42u);
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskInfo] task info {"));
    // Two calls were made, but only the one that asked for progress begins with this text.
    EXPECT_EQ(Lines(700,
                    "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskInfo] taskId: "
                    "16eaacfe@integrity_check@IntegrityCheck, withProgress: 1 begin")
                  .size(),
              1u);
}

TEST_F(FacadeTaskInfoTest, GetTaskInfoFailures) {
    TaskInfo info;
    // A value that differs from the profile's 77, so a failed call that wrote to the caller's
    // record would be noticed.
    info.value = 5;
    // A task whose profile cannot be read is not found, traced as the failed call.
    EXPECT_EQ(Facade().GetTaskInfo("16eaacfe@integrity_check@Missing", info, false), 0xa07f0003u);
    const auto failed = Lines(300, "compatibility_layer/sources/lib/settings_compatibility_facade_impl:675(");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("),(ZUL_SUCCEEDED(_result)) failed: result = 0x8000004c"), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find("GetTaskInfo] failed to GetProfileInfo"), std::string::npos) << failed[0];
    EXPECT_EQ(info.value, 5u);
    // A kind the task type does not support is an expected failure; a bad id is not.
    EXPECT_EQ(Facade().GetTaskInfo("4b741d57@oas@IntegrityCheck", info, false), 0xa07f0002u);
    EXPECT_EQ(Facade().GetTaskInfo("16eaacfe@integrity_check", info, false), 0x80000151u);
    // The empty kind fails in the conversion to a number. The text of that exception reaches the
    // trace, while the caller gets the same code as for the id with a missing part.
    EXPECT_EQ(Facade().GetTaskInfo("@integrity_check@IntegrityCheck", info, false), 0x80000151u);
    EXPECT_TRUE(Traced(300, "invalid stoul argument"));
    EXPECT_EQ(info.value, 5u);
}

TEST_F(FacadeTaskInfoTest, ByTaskManagerIdAndByProfileName) {
    SetStatistics("IntegrityCheck", kIntegrityStatistics, 1, 42);
    TaskInfo info;
    ASSERT_EQ(Facade().GetTaskInfoById(7, info), 0u);
    EXPECT_EQ(tm.LastRequestFlags(), 0x100u);
    EXPECT_EQ(Text(info.name), "IntegrityCheck");
    // A numeric id carries no settings kind, so the field stays 0 even though the rest of the full
    // form is filled in.
    EXPECT_EQ(info.settingsId, 0u);
    EXPECT_EQ(info.progress, 42u);
    EXPECT_EQ(Facade().GetTaskInfoById(-3, info), 0xa07f0003u);
    EXPECT_TRUE(Traced(300,
                       "settings_compatibility_facade_impl:694(ts_zul::TesselErrorToZulResult(m_tm->GetTaskInfo("
                       "taskId, &profile))"));
    EXPECT_TRUE(Traced(700, "GetTaskInfoById] taskId: -3 begin"));

    TaskInfo byName;
    ASSERT_EQ(Facade().GetTaskInfoByProfileName("IntegrityCheck", byName), 0u);
    // The read by name does not ask for statistics and uses the basic form, so both progress and
    // times are left out.
    EXPECT_EQ(tm.LastRequestFlags(), 0u);
    EXPECT_EQ(byName.progress, 0xffffffffu);  // the basic form
    EXPECT_EQ(byName.startTime.value(), 0u);
    EXPECT_TRUE(byName.kind4);
    // The task manager's own result, not "not found" of the compatibility layer.
    EXPECT_EQ(Facade().GetTaskInfoByProfileName("Missing", byName), 0x8000004cu);
    EXPECT_TRUE(Traced(300, ":734("));
}

TEST_F(FacadeTaskInfoTest, ByRuntimeIdCarriesTheConvertedStatistics) {
    TaskInfo info;
    zul::anydescrptr_t statistics;
    // Without a statistics record the task is refused with the check's message.
    EXPECT_EQ(Facade().GetTaskInfoByRuntimeId(7, info, statistics), 0x80000151u);
    EXPECT_TRUE(Traced(300,
                       "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskInfoByRuntimeId] "
                       "statistics is not valid."));
    EXPECT_TRUE(statistics.empty());

    // The values are 3 and 42 for the two numbers, 0 and 5 seconds for the two times. The 3 is
    // looked for in the converted structure and the 42 in the task's progress.
    SetStatistics("IntegrityCheck", kIntegrityStatistics, 3, 42, 0, 5);
    ASSERT_EQ(Facade().GetTaskInfoByRuntimeId(7, info, statistics), 0u);
    // The id of the converted structure, which is not the record type 0xb8541968 it was made from.
    EXPECT_EQ(statistics.GetSerId(), 0x582e90bcu);
    std::uint32_t first = 0;
    // The structure is reached through an untyped pointer, so its first four bytes are copied out;
    // they hold the header's first value.
    std::memcpy(&first, statistics.get(), 4);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(info.progress, 42u);
    EXPECT_TRUE(Traced(700, "GetTaskInfoByRuntimeId] taskInfo: {"));
    EXPECT_EQ(Facade().GetTaskInfoByRuntimeId(8, info, statistics), 0xa07f0003u);
}

TEST_F(FacadeTaskInfoTest, TaskStatisticsAndWhetherATaskHasThem) {
    // Starts as true so that the false below must have been written by the call.
    bool has = true;
    ASSERT_EQ(Facade().IsSupportedTaskStatistics("IntegrityCheck", &has), 0u);
    EXPECT_FALSE(has);
    zul::anydescrptr_t out;
    // A task without statistics is a plain "no" to the question above but a failure for the read.
    EXPECT_EQ(Facade().GetTaskStatistics("IntegrityCheck", out), 0x80000151u);
    EXPECT_TRUE(Traced(300, "GetTaskStatistics] statistics is not valid."));

    // A record type without a converter still gives its header.
    SetStatistics("IntegrityCheck", kBaseStatistics, 9, 8, 0, 1);
    ASSERT_EQ(Facade().IsSupportedTaskStatistics("IntegrityCheck", &has), 0u);
    EXPECT_TRUE(has);
    EXPECT_EQ(tm.LastRequestFlags(), 0x100u);
    ASSERT_EQ(Facade().GetTaskStatistics("IntegrityCheck", out), 0u);
    EXPECT_EQ(out.GetSerId(), 0x1c5dbc9bu);
    std::uint32_t values[2] = {};
    std::uint64_t ticks[2] = {};
    // The converted header has two 32-bit values at offsets 0 and 4, then two 64-bit times at 8
    // and 16, 24 bytes in all.
    std::memcpy(values, out.get(), 8);
    std::memcpy(ticks, static_cast<const char*>(out.get()) + 8, 16);
    EXPECT_EQ(values[0], 9u);
    EXPECT_EQ(values[1], 8u);
    EXPECT_EQ(ticks[0], kEpochTicks);
    // One second in the record is 10000000 ticks after the epoch.
    EXPECT_EQ(ticks[1], kEpochTicks + 10000000ull);
    EXPECT_TRUE(Traced(700, "GetTaskStatistics] statistic info: {"));

    EXPECT_EQ(Facade().GetTaskStatistics("Missing", out), 0xa07f0003u);
    EXPECT_TRUE(Traced(300, ":785("));
    EXPECT_EQ(Facade().IsSupportedTaskStatistics("Missing", &has), 0xa07f0003u);
    EXPECT_TRUE(Traced(300, ":807("));
    // The task exists, so the code comes from the null output pointer alone.
    EXPECT_EQ(Facade().IsSupportedTaskStatistics("IntegrityCheck", nullptr), 0x80000046u);
}

}  // namespace
