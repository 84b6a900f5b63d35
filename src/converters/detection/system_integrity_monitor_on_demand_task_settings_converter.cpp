/*
 * Converts a single value, translating the stored calculation mode through one rule table in both
 * directions. The record is fetched and its type checked before the mode is touched, and the flags
 * travel with the value. Other fields of the record are neither read nor written.
 */
#include "converters/detection/system_integrity_monitor_on_demand_task_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "product/detection/integrity_records.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace SIM = SystemIntegrityMonitor;
using CalculationMode = app_ctrl::integrity_monitor::integrity_calculation_mode::Enum;

constexpr char kSourceFile[] = "system_integrity_monitor_on_demand_task_settings_converter";
constexpr char kProfileName[] = "SystemIntegrityMonitorOnDemandTask";
constexpr std::int32_t kReadTypeCheckLine = 31;
constexpr std::int32_t kApplyTypeCheckLine = 45;

// Calculation modes 0 and 2 have no verification mode.
constexpr ConversionRule<CalculationMode, SIM::VerificationMode> kVerificationModeRules[] = {
    {CalculationMode{1}, SIM::VerificationMode{0}},
    {CalculationMode{3}, SIM::VerificationMode{1}},
};

// Gives null when the settings are of another record type; the callers' checks depend on that. The
// const reference selects the reading access, and the cast to a const base keeps the result
// read-only.
const ProductIntegrityTaskSettings* ReadTask(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    return tessel::RecordCast<ProductIntegrityTaskSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kProfileName)].m_data.settings()));
}
// Goes through the modifying access, so it is meant for the apply direction alone.
ProductIntegrityTaskSettings* WriteTask(ISettingsStorage& storage) {
    return tessel::RecordCast<ProductIntegrityTaskSettings>(storage[zul::string8_t(kProfileName)].m_data.settings());
}

}  // namespace

SIM::OnDemandTask SystemIntegrityMonitorOnDemandTaskSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ProductIntegrityTaskSettings* task = ReadTask(storage);
    ZUL_CHECK_AT(kSourceFile, kReadTypeCheckLine, task != nullptr);
    Settings out{};
    // The flags are looked up by the stored field, while the value is the converted one: a stored
    // 3 reads as verification mode 1, and a stored 2 fails the read.
    out.verificationMode = ReadFlagged(*task, task->m_calculationMode,
                                       ConvertEnum(kVerificationModeRules, CalculationMode{task->m_calculationMode}));
    return out;
}

void SystemIntegrityMonitorOnDemandTaskSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    ProductIntegrityTaskSettings* task = WriteTask(storage);
    ZUL_CHECK_AT(kSourceFile, kApplyTypeCheckLine, task != nullptr);
    // Verification mode 0 is stored as 1 and mode 1 as 3. The conversion runs before the write is
    // entered, so a mode without a rule leaves the old value and flags in place.
    WriteField(*task, task->m_calculationMode, ConvertEnum(kVerificationModeRules, in.verificationMode.value),
               in.verificationMode);
}

}  // namespace pex_settings_compatibility
