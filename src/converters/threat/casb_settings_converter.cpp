#include "converters/threat/casb_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/profile_records.h"
#include "converters/common/scan_settings_rules.h"
#include "converters/common/field_list_rows.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

// The engine mode of the product's cloud service control: a plain value set, checked by the table.
namespace traffic_processing::product_features::casb {
enum cEngineMode : std::uint32_t {};
}  // namespace traffic_processing::product_features::casb

ZUL_ENUM_TYPE_NAME(traffic_processing::product_features::casb::cEngineMode,
                   "traffic_processing::product_features::casb::cEngineMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::CloudControl::ModeType,
                   "pex_settings_compatibility::CloudControl::ModeType");

namespace pex_settings_compatibility {

namespace {

using traffic_processing::product_features::casb::cEngineMode;

constexpr char kSourceFile[] = "casb_settings_converter";
constexpr char kProfileName[] = "CloudControl";
constexpr std::int32_t kReadCheckLine = 41;
constexpr std::int32_t kApplyCheckLine = 66;

constexpr ConversionRule<cEngineMode, CloudControl::ModeType> kModeRules[] = {
    {cEngineMode{0}, CloudControl::ModeType{0}},
    {cEngineMode{1}, CloudControl::ModeType{1}},
    {cEngineMode{2}, CloudControl::ModeType{2}},
    {cEngineMode{3}, CloudControl::ModeType{3}},
};

using S = CloudControl::Settings;
using Record = cCloudControlSettings;

// The mode's other product field, the profile's enabled state, is written before these.
constexpr FieldRows kRows{
    EnumRow{&S::mode, &Record::m_nEngineMode, kModeRules},
    NumberListRow{&S::servicesToBlock, &Record::m_vServicesToBlock},
    NumberListRow{&S::groupsToBlock, &Record::m_vGroupsToBlock},
    SwitchRow{&S::enableTrafficStatistics, &Record::m_bTrafficStatistics},
};

}  // namespace

CloudControl::Settings CASBSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& cc = SettingsRecord<cCloudControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

    // The profile's enabled state is not read: the mode alone says whether the engine runs.
    Settings out{};
    ReadRows(kRows, RecordFields(cc), out);
    return out;
}

void CASBSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& cc = SettingsRecord<cCloudControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    // Mode 0 is the switched-off engine: the profile's enabled state follows the mode and is
    // never read, so it is code, not a row.
    WriteProfileEnabled(data, scan_rules::Raw(in.mode) != 0, in.mode.mandatory, in.mode.locked);
    ApplyRows(kRows, in, RecordFieldsToWrite(cc));
}

}  // namespace pex_settings_compatibility
