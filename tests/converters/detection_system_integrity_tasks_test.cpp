// The two system integrity monitor tasks with a body, over their task profiles: each reads and
// writes one mode of the shared integrity task record and leaves the other field alone.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "converters/detection/system_integrity_create_snapshot_task_settings_converter.h"
#include "converters/detection/system_integrity_monitor_on_demand_task_settings_converter.h"
#include "integrity_test_fixture.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace threat_test {
namespace {

using Snapshot = pex::SystemIntegrityCreateSnapshotTaskSettingsConverter;
using OnDemand = pex::SystemIntegrityMonitorOnDemandTaskSettingsConverter;
namespace SIM = pex::SystemIntegrityMonitor;

// The tests pass these same constants to AddScanProfile and to Stored, so that a lookup finds the
// record the setup created.
constexpr char kSnapshotProfile[] = "SystemIntegrityCreateSnapshotTask";
constexpr char kOnDemandProfile[] = "SystemIntegrityMonitorOnDemandTask";

// Base for tests that run one converter over its own task profile. Both profiles hold the same
// record type, so each test can check the field its converter writes and the one it has to leave
// as it was.
class SystemIntegrityTasksTest : public ThreatScanTest {
protected:
    // Task mode 4 (mandatory) and calculation mode 3 (locked) in both task profiles.
    void AddTaskProfiles() {
        // Each profile gets a record of its own with the same starting values, so a write to the
        // snapshot task can't show up in the on-demand one.
        for (const auto& [name, type] :
             {std::pair{kSnapshotProfile, "sim_create_snapshot"}, std::pair{kOnDemandProfile, "sim_on_demand"}}) {
            ProductIntegrityTaskSettings task;
            task.m_taskMode = 4;
            task.m_calculationMode = 3;
            // The last two arguments of Mark are mandatory and locked, in that order. The two
            // fields get opposite flags, so a converter that took them from the wrong field would
            // be noticed.
            Mark(task, task.m_taskMode, true, false);
            Mark(task, task.m_calculationMode, false, true);
            AddScanProfile(name, type, task.object());
        }
    }
    // The result of SettingsOf is dereferenced unchecked, so the profile must have been added with
    // this record type first. It returns a reference, which lets tests plant a product value
    // directly.
    ProductIntegrityTaskSettings& Stored(const char* name) { return *SettingsOf<ProductIntegrityTaskSettings>(name); }
};

// Of the product's task modes, 4 reads as snapshot mode 1 and 2 reads as 0. Task modes 0, 1 and 3
// have no counterpart and make the read throw, with no fallback to a default.
TEST_F(SystemIntegrityTasksTest, TaskModesTwoAndFourReadAsSnapshotModesAndOthersFail) {
    AddTaskProfiles();
    const SIM::CreateSnapshotTask read = Read<Snapshot>();
    EXPECT_EQ(static_cast<std::uint32_t>(read.snapshotCreationMode.value), 1u);
    EXPECT_EQ(FlagsOf(read.snapshotCreationMode), kMandatory);
    Stored(kSnapshotProfile).m_taskMode = 2;
    EXPECT_EQ(static_cast<std::uint32_t>(Read<Snapshot>().snapshotCreationMode.value), 0u);
    for (const std::uint32_t mode : {0u, 1u, 3u}) {
        SCOPED_TRACE(mode);
        Stored(kSnapshotProfile).m_taskMode = mode;
        const CheckFailure failure = CheckFailureOf([&] { Read<Snapshot>(); });
        EXPECT_TRUE(failure.thrown);
        // The whole message is compared, including both type names, so renaming either enum or
        // changing the wrapper type changes the expected text too.
        EXPECT_EQ(failure.message,
                  "Unsupported value \"" + std::to_string(mode) +
                      "\" for conversion[class zul::enum_value_t<enum "
                      "app_ctrl::integrity_monitor::integrity_task_mode::Enum,unsigned int,0> -> enum "
                      "pex_settings_compatibility::SystemIntegrityMonitor::SnapshotCreationMode]");
    }
}

// The write direction is the reverse of the read: snapshot mode 0 stores task mode 2 and mode 1
// stores 4.
TEST_F(SystemIntegrityTasksTest, SnapshotModesWriteOnlyTheTaskMode) {
    AddTaskProfiles();
    for (const auto& [mode, taskMode] : {std::pair{0u, 2u}, std::pair{1u, 4u}}) {
        SCOPED_TRACE(mode);
        SIM::CreateSnapshotTask in{};
        // The initialiser order is value, mandatory, locked. The profile marks the task mode
        // mandatory, so a stored kLocked proves that the flags were replaced and not merged.
        in.snapshotCreationMode = {SIM::SnapshotCreationMode{mode}, false, true};
        Apply<Snapshot>(in);
        const ProductIntegrityTaskSettings& stored = Stored(kSnapshotProfile);
        EXPECT_EQ(stored.m_taskMode, taskMode);
        EXPECT_EQ(FlagsOf(stored, stored.m_taskMode), kLocked);
        // The calculation mode still has the value and the flag from AddTaskProfiles, because this
        // converter has no setting for it.
        EXPECT_EQ(stored.m_calculationMode, 3u);
        EXPECT_EQ(FlagsOf(stored, stored.m_calculationMode), kLocked);
    }
    SIM::CreateSnapshotTask bad{};
    bad.snapshotCreationMode.value = SIM::SnapshotCreationMode{2};
    EXPECT_TRUE(ApplyFails<Snapshot>(bad));
    // The loop's last pass stored 4, and the refused mode 2 must leave that in place.
    EXPECT_EQ(Stored(kSnapshotProfile).m_taskMode, 4u);
}

// Calculation mode 3 reads as verification mode 1 and calculation mode 1 as 0, while 0 and 2
// throw. The flags come from the calculation mode, which is locked, and not from the mandatory
// task mode beside it.
TEST_F(SystemIntegrityTasksTest, CalculationModesOneAndThreeReadAsVerificationModesAndOthersFail) {
    AddTaskProfiles();
    const SIM::OnDemandTask read = Read<OnDemand>();
    EXPECT_EQ(static_cast<std::uint32_t>(read.verificationMode.value), 1u);
    EXPECT_EQ(FlagsOf(read.verificationMode), kLocked);
    Stored(kOnDemandProfile).m_calculationMode = 1;
    EXPECT_EQ(static_cast<std::uint32_t>(Read<OnDemand>().verificationMode.value), 0u);
    for (const std::uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        Stored(kOnDemandProfile).m_calculationMode = mode;
        EXPECT_TRUE(CheckFailureOf([&] { Read<OnDemand>(); }).thrown);
    }
}

// Verification mode 0 stores calculation mode 1, and mode 1 stores 3. The field starts out locked,
// so kMandatory after the apply shows that the flags were written along with the value.
TEST_F(SystemIntegrityTasksTest, VerificationModesWriteOnlyTheCalculationMode) {
    AddTaskProfiles();
    for (const auto& [mode, calculationMode] : {std::pair{0u, 1u}, std::pair{1u, 3u}}) {
        SCOPED_TRACE(mode);
        SIM::OnDemandTask in{};
        in.verificationMode = {SIM::VerificationMode{mode}, true, false};
        Apply<OnDemand>(in);
        const ProductIntegrityTaskSettings& stored = Stored(kOnDemandProfile);
        EXPECT_EQ(stored.m_calculationMode, calculationMode);
        EXPECT_EQ(FlagsOf(stored, stored.m_calculationMode), kMandatory);
        EXPECT_EQ(stored.m_taskMode, 4u);
        EXPECT_EQ(FlagsOf(stored, stored.m_taskMode), kMandatory);
    }
    SIM::OnDemandTask bad{};
    bad.verificationMode.value = SIM::VerificationMode{2};
    EXPECT_TRUE(ApplyFails<OnDemand>(bad));
    EXPECT_EQ(Stored(kOnDemandProfile).m_calculationMode, 3u);
}

// Both profiles exist but hold a record of another type, so the failure comes from the converters'
// check of the record and not from a missing profile.
TEST_F(SystemIntegrityTasksTest, ATaskWithoutAnIntegrityTaskRecordFailsBothWays) {
    ProductFileIntegrityMonitorSettings other;
    AddScanProfile(kSnapshotProfile, "sim_create_snapshot", other.object());
    AddScanProfile(kOnDemandProfile, "sim_on_demand", other.object());
    const CheckFailure snapshot = CheckFailureOf([&] { Read<Snapshot>(); });
    EXPECT_TRUE(snapshot.thrown);
    // The recorded file name tells which converter raised the failure.
    EXPECT_EQ(snapshot.file, "system_integrity_create_snapshot_task_settings_converter");
    const CheckFailure onDemand = CheckFailureOf([&] { Read<OnDemand>(); });
    EXPECT_TRUE(onDemand.thrown);
    EXPECT_EQ(onDemand.file, "system_integrity_monitor_on_demand_task_settings_converter");
    EXPECT_TRUE(ApplyFails<Snapshot>(SIM::CreateSnapshotTask{}));
    EXPECT_TRUE(ApplyFails<OnDemand>(SIM::OnDemandTask{}));
    // Two failed reads and two failed applies give one report each, four in total.
    EXPECT_EQ(reports.CountOf("8000004b"), 4u);
}

}  // namespace
}  // namespace threat_test
