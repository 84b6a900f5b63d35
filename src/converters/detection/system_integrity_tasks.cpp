// The two system integrity monitor tasks, create snapshot and on demand. Both keep their settings
// in the integrity task record and show one mode word of it through a rule table; they share one
// unit.
#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "converters/detection/system_integrity_create_snapshot_task_settings_converter.h"
#include "converters/detection/system_integrity_monitor_on_demand_task_settings_converter.h"
#include "product/detection/integrity_records.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace SIM = SystemIntegrityMonitor;
using TaskMode = app_ctrl::integrity_monitor::integrity_task_mode::Enum;
using CalculationMode = app_ctrl::integrity_monitor::integrity_calculation_mode::Enum;

// Source name, profile and line numbers for the snapshot task's record checks; the numbers are
// constants and do not move with the code.
constexpr char kSnapshotSource[] = "system_integrity_create_snapshot_task_settings_converter";
constexpr char kSnapshotProfile[] = "SystemIntegrityCreateSnapshotTask";
constexpr std::int32_t kSnapshotReadLine = 31;
constexpr std::int32_t kSnapshotApplyLine = 45;

// The line numbers equal the snapshot task's, so the source name is what tells a failed check of
// one task from the other's.
constexpr char kOnDemandSource[] = "system_integrity_monitor_on_demand_task_settings_converter";
constexpr char kOnDemandProfile[] = "SystemIntegrityMonitorOnDemandTask";
constexpr std::int32_t kOnDemandReadLine = 31;
constexpr std::int32_t kOnDemandApplyLine = 45;

// Task modes 0, 1 and 3 have no snapshot creation mode.
constexpr ConversionRule<TaskMode, SIM::SnapshotCreationMode> kSnapshotCreationModeRules[] = {
    {TaskMode{2}, SIM::SnapshotCreationMode{0}},
    {TaskMode{4}, SIM::SnapshotCreationMode{1}},
};

// Calculation modes 0 and 2 have no verification mode.
constexpr ConversionRule<CalculationMode, SIM::VerificationMode> kVerificationModeRules[] = {
    {CalculationMode{1}, SIM::VerificationMode{0}},
    {CalculationMode{3}, SIM::VerificationMode{1}},
};

// Each task shows one mode word of the task record.
constexpr FieldRows kSnapshotRows{
    EnumRow{&SIM::CreateSnapshotTask::snapshotCreationMode, &ProductIntegrityTaskSettings::m_taskMode,
            kSnapshotCreationModeRules},
};
// Differs from the snapshot rows in the word it touches, m_calculationMode here and m_taskMode
// there, so applying one task leaves the other mode word of its record alone.
constexpr FieldRows kOnDemandRows{
    EnumRow{&SIM::OnDemandTask::verificationMode, &ProductIntegrityTaskSettings::m_calculationMode,
            kVerificationModeRules},
};

}  // namespace

// Checks the type of the snapshot profile's record and runs the single row over it: task mode 2
// gives creation mode 0, and 4 gives 1. Task mode 3 has no rule and fails the read instead of
// falling back to a default.
SIM::CreateSnapshotTask SystemIntegrityCreateSnapshotTaskSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& task = ReadProfileRecord<ProductIntegrityTaskSettings>(
        storage, kSnapshotProfile, PEX_RECORD_CHECK_HERE(kSnapshotSource, kSnapshotReadLine));
    Settings out{};
    ReadRows(kSnapshotRows, RecordFields(task), out);
    return out;
}

// Goes back through the same table, so creation mode 1 stores task mode 4. The record is fetched
// for modification and changed in place.
void SystemIntegrityCreateSnapshotTaskSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& task = ModifyProfileRecord<ProductIntegrityTaskSettings>(
        storage, kSnapshotProfile, PEX_RECORD_CHECK_HERE(kSnapshotSource, kSnapshotApplyLine));
    ApplyRows(kSnapshotRows, in, RecordFieldsToWrite(task));
}

// Same path as the snapshot read: calculation mode 1 gives verification mode 0, and 3 gives 1.
SIM::OnDemandTask SystemIntegrityMonitorOnDemandTaskSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& task = ReadProfileRecord<ProductIntegrityTaskSettings>(
        storage, kOnDemandProfile, PEX_RECORD_CHECK_HERE(kOnDemandSource, kOnDemandReadLine));
    Settings out{};
    ReadRows(kOnDemandRows, RecordFields(task), out);
    return out;
}

// Verification mode 0 stores calculation mode 1, and 1 stores 3. The type check comes before the
// write, so a profile holding another record type keeps its settings.
void SystemIntegrityMonitorOnDemandTaskSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& task = ModifyProfileRecord<ProductIntegrityTaskSettings>(
        storage, kOnDemandProfile, PEX_RECORD_CHECK_HERE(kOnDemandSource, kOnDemandApplyLine));
    ApplyRows(kOnDemandRows, in, RecordFieldsToWrite(task));
}

}  // namespace pex_settings_compatibility
