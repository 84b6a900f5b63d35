// The update rollback task: a body without settings, over "Rollback" task profiles of the host's
// task manager.
#include <gtest/gtest.h>

#include "converters/tasks/rollback_update_settings_converter.h"
#include "scan_update_tasks_fixture.h"
#include "schema/gen/schema/tasks.h"

namespace task_test {
namespace {

using Converter = pex::RollbackUpdateSettingsConverter;

constexpr char kTask[] = "Rollback";

class RollbackTask : public ScanUpdateTaskTest {};

// The value 9 with both flags is a marker: it must come out of a read and an apply unchanged, with
// no report filed.
TEST_F(RollbackTask, ATaskWithItsRecordReadsAndAppliesWithoutTouchingIt) {
    cRollbackSettings settings;
    settings.m_value48 = 9;
    Mark(settings, settings.m_value48, true, true);
    AddScanProfile(kTask, "rollback", settings.object());
    ReadTask<Converter>(kTask);
    ApplyTask<Converter>(kTask, pex::RollbackUpdate::Settings{});
    const cRollbackSettings& stored = *SettingsOf<cRollbackSettings>(kTask);
    EXPECT_EQ(stored.m_value48, 9u);
    EXPECT_EQ(FlagsOf(stored, stored.m_value48), kBoth);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(RollbackTask, ATaskWithoutItsRecordFailsBothWays) {
    AddScanProfile(kTask, "rollback", nullptr);
    // The first pass meets a profile with no record. Its last step stores an inventory scan
    // record, so the second pass meets a record of the wrong type.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const auto read = CheckFailureOf([&] { ReadTask<Converter>(kTask); });
        EXPECT_TRUE(read.thrown);
        EXPECT_EQ(read.file, "rollback_update_settings_converter");
        EXPECT_TRUE(CheckFailureOf([&] { ApplyTask<Converter>(kTask, pex::RollbackUpdate::Settings{}); }).thrown);
        // Then a record of another type.
        cInventoryScanSettings other;
        ASSERT_EQ(tessel.SetSettings(kTask, *other.object()), 0u);
    }
    // Four calls fail, two reads and two applies, but they hit just two checks, and a repeated
    // failure of the same check adds no further report.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);  // once per check
}

}  // namespace
}  // namespace task_test
