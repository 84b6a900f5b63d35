// The four small detection kinds: remediation engine, MDR, keyboard authorization and exploit
// prevention. Each is a switch and a few values; they share one unit.
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/detection/exploit_prevention_settings_converter.h"
#include "converters/detection/keyboard_authorization_settings_converter.h"
#include "converters/detection/mdr_settings_converter.h"
#include "converters/detection/remediation_engine_settings_converter.h"
#include "product/detection/detection_switch_records.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "zul/exceptions.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ExploitPrevention::Action,
                   "pex_settings_compatibility::ExploitPrevention::Action");

namespace pex_settings_compatibility {

namespace {

constexpr char kRemediationEngine[] = "RemediationEngine";
constexpr char kMdr[] = "MDR";
constexpr char kKeyboardAuthorization[] = "KeyboardAuthorization";
constexpr char kExploitPrevention[] = "ExploitPrevention";

constexpr char kMdrSource[] = "mdr_settings_converter";
constexpr char kKeyboardSource[] = "keyboard_authorization_settings_converter";
constexpr char kExploitSource[] = "exploit_prevention_settings_converter";
constexpr std::int32_t kMdrReadLine = 36;
constexpr std::int32_t kMdrApplyLine = 55;
constexpr std::int32_t kKeyboardReadLine = 38;
constexpr std::int32_t kKeyboardApplyLine = 61;
constexpr std::int32_t kExploitReadLine = 40;
constexpr std::int32_t kExploitApplyLine = 63;

constexpr ConversionRule<std::uint32_t, ExploitPrevention::Action> kActionRules[] = {
    {4u, ExploitPrevention::Action{0}},
    {1u, ExploitPrevention::Action{1}},
};


}  // namespace

// ---- Remediation engine: its settings record is not used ------------------------------------

RemediationEngine::Settings RemediationEngineSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    Settings out{};
    out.enabled = ReadProfileEnabled(reader[zul::string8_t(kRemediationEngine)].m_data);
    return out;
}

void RemediationEngineSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kRemediationEngine)].m_data;
    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
}

// ---- MDR: the profile's own switch is neither read nor written ------------------------------

MDR::Settings MDRSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const auto& s = SettingsRecord<ProductMdrSettings>(reader[zul::string8_t(kMdr)].m_data,
                                                       PEX_RECORD_CHECK_HERE(kMdrSource, kMdrReadLine));
    Settings out{};
    out.enabled = ReadSwitchByte(s, s.m_enabled);
    out.configuration = ReadFlagged(s, s.m_configuration, s.m_configuration);
    return out;
}

void MDRSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = SettingsRecord<ProductMdrSettings>(storage[zul::string8_t(kMdr)].m_data,
                                                 PEX_RECORD_CHECK_HERE(kMdrSource, kMdrApplyLine));
    s.m_configuration = in.configuration.value;
    SetFlags(s, s.m_configuration, in.configuration);
    WriteSwitchByte(s, s.m_enabled, in.enabled);
}

// ---- Keyboard authorization ------------------------------------------------------------------

KeyboardAuthorization::Settings KeyboardAuthorizationSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kKeyboardAuthorization)].m_data;
    const auto& s = SettingsRecord<ProductKeyboardAuthorizationSettings>(
        data, PEX_RECORD_CHECK_HERE(kKeyboardSource, kKeyboardReadLine));
    Settings out{};
    out.enabled = ReadProfileEnabled(data);
    out.enableVirtualKeyboard = ReadSwitchByte(s, s.m_enableVirtualKeyboard);
    out.usbDeviceAuthorizationMaxAttempts = ReadFlagged(s, s.m_usbMaxAttempts, s.m_usbMaxAttempts);
    out.usbDeviceAuthorizationTimeout = ReadFlagged(s, s.m_usbTimeout, s.m_usbTimeout);
    out.enableBarcodeAuthorization = ReadSwitchByte(s, s.m_enableBarcodeAuthorization);
    return out;
}

void KeyboardAuthorizationSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kKeyboardAuthorization)].m_data;
    auto& s = SettingsRecord<ProductKeyboardAuthorizationSettings>(
        data, PEX_RECORD_CHECK_HERE(kKeyboardSource, kKeyboardApplyLine));
    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    WriteSwitchByte(s, s.m_enableVirtualKeyboard, in.enableVirtualKeyboard);
    WriteField(s, s.m_usbMaxAttempts, in.usbDeviceAuthorizationMaxAttempts.value, in.usbDeviceAuthorizationMaxAttempts);
    WriteField(s, s.m_usbTimeout, in.usbDeviceAuthorizationTimeout.value, in.usbDeviceAuthorizationTimeout);
    WriteSwitchByte(s, s.m_enableBarcodeAuthorization, in.enableBarcodeAuthorization);
}

// ---- Exploit prevention ----------------------------------------------------------------------

ExploitPrevention::Settings ExploitPreventionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kExploitPrevention)].m_data;
    const auto& s =
        SettingsRecord<ProductExploitPreventionSettings>(data, PEX_RECORD_CHECK_HERE(kExploitSource, kExploitReadLine));
    Settings out{};
    out.enabled = ReadProfileEnabled(data);
    out.action = ReadFlagged(s, s.m_action, ConvertEnum(kActionRules, s.m_action));
    out.enableSystemProcessesMemoryProtection = ReadFlagged(
        s, s.m_systemProcessesMemoryProtection, static_cast<bool_t>(s.m_systemProcessesMemoryProtection != 0));
    return out;
}

void ExploitPreventionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kExploitPrevention)].m_data;
    auto& s = SettingsRecord<ProductExploitPreventionSettings>(
        data, PEX_RECORD_CHECK_HERE(kExploitSource, kExploitApplyLine));
    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    WriteField(s, s.m_action, ConvertEnum(kActionRules, in.action.value), in.action);
    const auto& protection = in.enableSystemProcessesMemoryProtection;
    WriteField(s, s.m_systemProcessesMemoryProtection, ToWord(protection.value), protection);
}

}  // namespace pex_settings_compatibility
