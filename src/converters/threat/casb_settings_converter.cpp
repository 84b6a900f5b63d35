#include "converters/threat/casb_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/profile_records.h"
#include "converters/common/scan_settings_rules.h"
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

zul::types::vector_t<std::uint32_t> ReadIds(const cVector<std::uint32_t>& ids) {
    zul::types::vector_t<std::uint32_t> out;
    out.reserve(ids.size());
    for (const std::uint32_t id : ids) out.push_back(id);
    return out;
}

void WriteIds(cVector<std::uint32_t>& target, const zul::types::vector_t<std::uint32_t>& ids) {
    cVector<std::uint32_t> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(ids.size())));
    for (const std::uint32_t id : ids) PushBack(built, id);
    AssignList(target, built);
}

}  // namespace

CloudControl::Settings CASBSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& cc = SettingsRecord<cCloudControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

    // The profile's enabled state is not read: the mode alone says whether the engine runs.
    Settings out{};
    out.mode = ReadFlagged(cc, cc.m_nEngineMode, ConvertEnum(kModeRules, cEngineMode{cc.m_nEngineMode}));
    out.servicesToBlock = ReadFlagged(cc, cc.m_vServicesToBlock, ReadIds(cc.m_vServicesToBlock));
    out.groupsToBlock = ReadFlagged(cc, cc.m_vGroupsToBlock, ReadIds(cc.m_vGroupsToBlock));
    out.enableTrafficStatistics = ReadFlagged(cc, cc.m_bTrafficStatistics, cc.m_bTrafficStatistics != 0);
    return out;
}

void CASBSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& cc = SettingsRecord<cCloudControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    // Mode 0 is the switched-off engine.
    WriteProfileEnabled(data, scan_rules::Raw(in.mode) != 0, in.mode.mandatory, in.mode.locked);
    WriteField(cc, cc.m_nEngineMode, ConvertEnum(kModeRules, in.mode.value), in.mode);
    WriteIds(cc.m_vServicesToBlock, in.servicesToBlock.value);
    SetFlags(cc, cc.m_vServicesToBlock, in.servicesToBlock);
    WriteIds(cc.m_vGroupsToBlock, in.groupsToBlock.value);
    SetFlags(cc, cc.m_vGroupsToBlock, in.groupsToBlock);
    WriteField(cc, cc.m_bTrafficStatistics, ToWord(in.enableTrafficStatistics.value), in.enableTrafficStatistics);
}

}  // namespace pex_settings_compatibility
