// The four small detection kinds: remediation engine, MDR, keyboard authorization and exploit
// prevention. Each is a switch and a few values; they share one unit.
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/detection/exploit_prevention_settings_converter.h"
#include "converters/detection/keyboard_authorization_settings_converter.h"
#include "converters/detection/mdr_settings_converter.h"
#include "converters/detection/remediation_engine_settings_converter.h"
#include "product/detection/detection_switch_records.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "zul/exceptions.h"

// The macro stands at global scope, so the type and its text are both spelled with the full
// namespace.
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ExploitPrevention::Action,
                   "pex_settings_compatibility::ExploitPrevention::Action");

namespace pex_settings_compatibility {

namespace {

// Each name is used by both the read and the apply of its kind, so the two address the same
// profile.
constexpr char kRemediationEngine[] = "RemediationEngine";
constexpr char kMdr[] = "MDR";
constexpr char kKeyboardAuthorization[] = "KeyboardAuthorization";
constexpr char kExploitPrevention[] = "ExploitPrevention";

// The remediation engine has no entry here because it opens no settings record and so has no
// record check to label.
constexpr char kMdrSource[] = "mdr_settings_converter";
constexpr char kKeyboardSource[] = "keyboard_authorization_settings_converter";
constexpr char kExploitSource[] = "exploit_prevention_settings_converter";
// Fixed labels handed to the record checks together with the source name. They do not follow the
// lines of this file, so moving code leaves them as they are. Read and apply of one kind carry
// different numbers, which keeps the two checks apart.
constexpr std::int32_t kMdrReadLine = 36;
constexpr std::int32_t kMdrApplyLine = 55;
constexpr std::int32_t kKeyboardReadLine = 38;
constexpr std::int32_t kKeyboardApplyLine = 61;
constexpr std::int32_t kExploitReadLine = 40;
constexpr std::int32_t kExploitApplyLine = 63;

// The two numberings differ, so a plain cast would be wrong: product word 4 stands for action 0,
// while product word 1 stands for action 1. A new action needs a row here before it can be
// converted.
constexpr ConversionRule<std::uint32_t, ExploitPrevention::Action> kActionRules[] = {
    {4u, ExploitPrevention::Action{0}},
    {1u, ExploitPrevention::Action{1}},
};

// Each kind's fields in the order of its product record, which is also the order of writing.

constexpr FieldRows kRemediationEngineRows{
    ProfileEnabledRow{&RemediationEngine::Settings::enabled},
};

// MDR's switch is a byte of its settings record; the profile's own switch is neither read nor
// written.
constexpr FieldRows kMdrRows{
    CopyRow{&MDR::Settings::configuration, &ProductMdrSettings::m_configuration},
    SwitchRow{&MDR::Settings::enabled, &ProductMdrSettings::m_enabled},
};

using KeyboardSettings = KeyboardAuthorization::Settings;
using KeyboardRecord = ProductKeyboardAuthorizationSettings;
// The first row works on the profile's own data and the others on the settings record, so this
// table has to be run over fields built from both.
constexpr FieldRows kKeyboardRows{
    ProfileEnabledRow{&KeyboardSettings::enabled},
    SwitchRow{&KeyboardSettings::enableVirtualKeyboard, &KeyboardRecord::m_enableVirtualKeyboard},
    CopyRow{&KeyboardSettings::usbDeviceAuthorizationMaxAttempts, &KeyboardRecord::m_usbMaxAttempts},
    CopyRow{&KeyboardSettings::usbDeviceAuthorizationTimeout, &KeyboardRecord::m_usbTimeout},
    SwitchRow{&KeyboardSettings::enableBarcodeAuthorization, &KeyboardRecord::m_enableBarcodeAuthorization},
};

using ExploitSettings = ExploitPrevention::Settings;
using ExploitRecord = ProductExploitPreventionSettings;
// The same table serves both directions: a product action of 4 is read as action 0, and action 0
// is applied as 4.
constexpr FieldRows kExploitRows{
    ProfileEnabledRow{&ExploitSettings::enabled},
    EnumRow{&ExploitSettings::action, &ExploitRecord::m_action, kActionRules},
    SwitchRow{&ExploitSettings::enableSystemProcessesMemoryProtection, &ExploitRecord::m_systemProcessesMemoryProtection},
};


}  // namespace

// ---- Remediation engine: its settings record is not used ------------------------------------

RemediationEngine::Settings RemediationEngineSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's reading access; indexing the non-const parameter
    // directly would select the modifying one.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kRemediationEngine)].m_data;
    Settings out{};
    // The only row concerns the profile's enabled state, so the fields are built from the profile
    // data alone.
    ReadRows(kRemediationEngineRows, ProfileDataFields(data), out);
    return out;
}

void RemediationEngineSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    // Indexing the non-const storage gives the modifying access, so the row writes straight into
    // the loaded profile. Nothing is saved here.
    cTmProfileData& data = storage[zul::string8_t(kRemediationEngine)].m_data;
    ApplyRows(kRemediationEngineRows, in, ProfileDataFieldsToWrite(data));
}

// ---- MDR -------------------------------------------------------------------------------------

MDR::Settings MDRSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    // The record type is checked before the result is built, so the rows work on a record already
    // known to be MDR's.
    const auto& s = SettingsRecord<ProductMdrSettings>(reader[zul::string8_t(kMdr)].m_data,
                                                       PEX_RECORD_CHECK_HERE(kMdrSource, kMdrReadLine));
    Settings out{};
    // Only the record is passed: no MDR row touches the profile's own switch, so the profile data
    // is not needed.
    ReadRows(kMdrRows, RecordFields(s), out);
    return out;
}

void MDRSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    // The record is taken and checked before the first write.
    auto& s = SettingsRecord<ProductMdrSettings>(storage[zul::string8_t(kMdr)].m_data,
                                                 PEX_RECORD_CHECK_HERE(kMdrSource, kMdrApplyLine));
    ApplyRows(kMdrRows, in, RecordFieldsToWrite(s));
}

// ---- Keyboard authorization ------------------------------------------------------------------

KeyboardAuthorization::Settings KeyboardAuthorizationSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kKeyboardAuthorization)].m_data;
    // The profile data stays in its own variable because it is used twice: to find the record here
    // and to read the enabled state below.
    const auto& s = SettingsRecord<KeyboardRecord>(data, PEX_RECORD_CHECK_HERE(kKeyboardSource, kKeyboardReadLine));
    Settings out{};
    ReadRows(kKeyboardRows, ProfileFields(data, s), out);
    return out;
}

void KeyboardAuthorizationSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kKeyboardAuthorization)].m_data;
    // Both references lead into the same loaded profile: data takes the enabled state and s the
    // four other values. The check comes before either is written.
    auto& s = SettingsRecord<KeyboardRecord>(data, PEX_RECORD_CHECK_HERE(kKeyboardSource, kKeyboardApplyLine));
    ApplyRows(kKeyboardRows, in, ProfileFieldsToWrite(data, s));
}

// ---- Exploit prevention ----------------------------------------------------------------------

ExploitPrevention::Settings ExploitPreventionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kExploitPrevention)].m_data;
    // The record must be in hand before the rows run, since the action and the memory protection
    // switch come from it.
    const auto& s = SettingsRecord<ExploitRecord>(data, PEX_RECORD_CHECK_HERE(kExploitSource, kExploitReadLine));
    Settings out{};
    ReadRows(kExploitRows, ProfileFields(data, s), out);
    return out;
}

void ExploitPreventionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kExploitPrevention)].m_data;
    auto& s = SettingsRecord<ExploitRecord>(data, PEX_RECORD_CHECK_HERE(kExploitSource, kExploitApplyLine));
    // Rows are written in table order, so the enabled state is already in the profile when the
    // action is converted.
    ApplyRows(kExploitRows, in, ProfileFieldsToWrite(data, s));
}

}  // namespace pex_settings_compatibility
