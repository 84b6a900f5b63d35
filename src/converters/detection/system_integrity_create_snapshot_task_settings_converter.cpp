/*
 * Converts a single value, translating the stored task mode through one rule table in both
 * directions. Each direction fetches the profile's settings, checks that they are the expected
 * record, and only then converts the mode and passes it on together with its flags.
 */
#include "converters/detection/system_integrity_create_snapshot_task_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "product/detection/integrity_records.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace SIM = SystemIntegrityMonitor;
using TaskMode = app_ctrl::integrity_monitor::integrity_task_mode::Enum;

constexpr char kSourceFile[] = "system_integrity_create_snapshot_task_settings_converter";
constexpr char kProfileName[] = "SystemIntegrityCreateSnapshotTask";
constexpr std::int32_t kReadTypeCheckLine = 31;
constexpr std::int32_t kApplyTypeCheckLine = 45;

// Task modes 0, 1 and 3 have no snapshot creation mode.
constexpr ConversionRule<TaskMode, SIM::SnapshotCreationMode> kSnapshotCreationModeRules[] = {
    {TaskMode{2}, SIM::SnapshotCreationMode{0}},
    {TaskMode{4}, SIM::SnapshotCreationMode{1}},
};

// Gives null when the settings are of another record type, so callers check the result before
// using it. The const reference selects the reading access.
const ProductIntegrityTaskSettings* ReadTask(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    return tessel::RecordCast<ProductIntegrityTaskSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kProfileName)].m_data.settings()));
}
// Indexes the non-const storage, since the record returned here is to be changed.
ProductIntegrityTaskSettings* WriteTask(ISettingsStorage& storage) {
    return tessel::RecordCast<ProductIntegrityTaskSettings>(storage[zul::string8_t(kProfileName)].m_data.settings());
}

}  // namespace

SIM::CreateSnapshotTask SystemIntegrityCreateSnapshotTaskSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ProductIntegrityTaskSettings* task = ReadTask(storage);
    ZUL_CHECK_AT(kSourceFile, kReadTypeCheckLine, task != nullptr);
    Settings out{};
    // A stored 4 reads as creation mode 1 and a stored 2 as mode 0; a stored 3 fails here instead
    // of falling back to a default.
    out.snapshotCreationMode =
        ReadFlagged(*task, task->m_taskMode, ConvertEnum(kSnapshotCreationModeRules, TaskMode{task->m_taskMode}));
    return out;
}

void SystemIntegrityCreateSnapshotTaskSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    ProductIntegrityTaskSettings* task = WriteTask(storage);
    ZUL_CHECK_AT(kSourceFile, kApplyTypeCheckLine, task != nullptr);
    // The conversion is an argument, so it finishes before the write starts: creation mode 1
    // becomes task mode 4, while a mode of 2 throws with both value and flags untouched.
    WriteField(*task, task->m_taskMode, ConvertEnum(kSnapshotCreationModeRules, in.snapshotCreationMode.value),
               in.snapshotCreationMode);
}

}  // namespace pex_settings_compatibility
