// The disk protection task, both directions: four rows in the task record's order.
#include "converters/control/bitlocker_protection_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
#include "converters/control/encryption_rows.h"
#include "converters/control/encryption_rules.h"
#include "product/control/encryption_records.h"
#include "schema/gen/schema/encryption.h"

namespace product::bitlocker_management {
// The fixed underlying type lets this enumeration without enumerators hold any 32-bit value, so an
// unexpected stored mode reaches the rule lookup intact and is refused there.
enum ProtectionSwitchMode : std::uint32_t {};
}  // namespace product::bitlocker_management

// The registered text leaves out the outer product namespace, so it differs from the qualified C++
// name.
ZUL_ENUM_TYPE_NAME(product::bitlocker_management::ProtectionSwitchMode, "bitlocker_management::ProtectionSwitchMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::BitlockerProtection::ProtectionSwitchMode,
                   "pex_settings_compatibility::BitlockerProtection::ProtectionSwitchMode");

namespace pex_settings_compatibility {

namespace {

namespace bp = BitlockerProtection;
using ProductMode = product::bitlocker_management::ProtectionSwitchMode;

constexpr char kSourceFile[] = "bitlocker_protection_settings_converter";
constexpr char kProfile[] = "BitlockerProtection";
// Both line values are fixed constants, not __LINE__, so moving code in this file does not change
// the numbers handed to the record access.
constexpr std::int32_t kReadLine = 40;
constexpr std::int32_t kApplyLine = 60;

// One table serves both directions: a stored 1 reads as mode 1 and is applied as 1, while 2 has no
// row and fails the call either way.
constexpr ConversionRule<ProductMode, bp::ProtectionSwitchMode> kModeRules[] = {
    {ProductMode{0}, bp::ProtectionSwitchMode{0}}, {ProductMode{1}, bp::ProtectionSwitchMode{1}}};

// The mode comes first: a mode without a row fails the apply before anything is written.
constexpr FieldRows kRows{
    EnumRow{&bp::Settings::mode, &cBitlockerProtectionTask::m_nMode, kModeRules},
    CopyRow{&bp::Settings::rebootCount, &cBitlockerProtectionTask::m_nRebootCount},
    SwitchRow{&bp::Settings::disableProtectionUntil, &cBitlockerProtectionTask::m_bDisableUntil},
    encryption::ProductTimeRow{&bp::Settings::disableProtectionUntilTime,
                               &cBitlockerProtectionTask::m_abyDisableUntilTime},
};

}  // namespace

BitlockerProtection::Settings BitlockerProtectionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // Fetching the record comes first, so a missing or foreign one ends the call before any result
    // is built.
    const auto& t = encryption::ReadSettingsRecord<cBitlockerProtectionTask>(storage, kProfile, kSourceFile, kReadLine);
    // Value-initialised, so a member that no row fills would still hold its default.
    Settings out{};
    ReadRows(kRows, RecordFields(t), out);
    return out;
}

void BitlockerProtectionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    // The rows write through this reference, so it has to stay a reference: with a plain auto they
    // would change a local copy.
    auto& t = encryption::ModifySettingsRecord<cBitlockerProtectionTask>(storage, kProfile, kSourceFile, kApplyLine);
    ApplyRows(kRows, in, RecordFieldsToWrite(t));
}

}  // namespace pex_settings_compatibility
