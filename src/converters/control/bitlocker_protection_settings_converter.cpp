// The disk protection task, both directions: four rows in the task record's order.
#include "converters/control/bitlocker_protection_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/control/encryption_rules.h"
#include "product/control/encryption_records.h"
#include "schema/gen/schema/encryption.h"

namespace product::bitlocker_management {
enum ProtectionSwitchMode : std::uint32_t {};
}  // namespace product::bitlocker_management

ZUL_ENUM_TYPE_NAME(product::bitlocker_management::ProtectionSwitchMode, "bitlocker_management::ProtectionSwitchMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::BitlockerProtection::ProtectionSwitchMode,
                   "pex_settings_compatibility::BitlockerProtection::ProtectionSwitchMode");

namespace pex_settings_compatibility {

namespace {

namespace bp = BitlockerProtection;
using ProductMode = product::bitlocker_management::ProtectionSwitchMode;

constexpr char kSourceFile[] = "bitlocker_protection_settings_converter";
constexpr char kProfile[] = "BitlockerProtection";
constexpr std::int32_t kReadLine = 40;
constexpr std::int32_t kApplyLine = 60;

constexpr ConversionRule<ProductMode, bp::ProtectionSwitchMode> kModeRules[] = {
    {ProductMode{0}, bp::ProtectionSwitchMode{0}}, {ProductMode{1}, bp::ProtectionSwitchMode{1}}};

}  // namespace

BitlockerProtection::Settings BitlockerProtectionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& t = encryption::ReadSettingsRecord<cBitlockerProtectionTask>(storage, kProfile, kSourceFile, kReadLine);
    Settings out{};
    out.mode = ReadFlagged(t, t.m_nMode, ConvertEnum(kModeRules, ProductMode{t.m_nMode}));
    out.rebootCount = ReadFlagged(t, t.m_nRebootCount, t.m_nRebootCount);
    out.disableProtectionUntil = ReadFlagged(t, t.m_bDisableUntil, bool_t{t.m_bDisableUntil != 0});
    out.disableProtectionUntilTime =
        ReadFlagged(t, t.m_abyDisableUntilTime,
                    zul::datetime_t::FromValue(encryption::ProductTimeToCompatible(product::DisableUntilTimeOf(t))));
    return out;
}

void BitlockerProtectionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& t = encryption::ModifySettingsRecord<cBitlockerProtectionTask>(storage, kProfile, kSourceFile, kApplyLine);
    WriteField(t, t.m_nMode, ConvertEnum(kModeRules, in.mode.value), in.mode);
    WriteField(t, t.m_nRebootCount, in.rebootCount.value, in.rebootCount);
    WriteField(t, t.m_bDisableUntil, ToWord(in.disableProtectionUntil.value), in.disableProtectionUntil);
    product::SetDisableUntilTime(t, encryption::CompatibleTimeToProduct(in.disableProtectionUntilTime.value.value()));
    SetFlags(t, t.m_abyDisableUntilTime, in.disableProtectionUntilTime);
}

}  // namespace pex_settings_compatibility
