#include "converters/threat/amsi_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/profile_records.h"
#include "converters/common/scan_settings_rules.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

// The work mode as the product's record holds it: a plain value set, checked by the table.
namespace product::amsi::WorkMode {
enum Enum : std::uint32_t {};
}  // namespace product::amsi::WorkMode

template <>
struct zul::type_name<product::amsi::WorkMode::Enum> {
    static constexpr const char* value = "class zul::enum_value_t<enum product::amsi::WorkMode::Enum,unsigned int,0>";
};
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::AMSI::WorkMode, "pex_settings_compatibility::AMSI::WorkMode");

namespace pex_settings_compatibility {

namespace {

using ProductWorkMode = product::amsi::WorkMode::Enum;

constexpr char kSourceFile[] = "amsi_settings_converter";
constexpr char kProfileName[] = "AMSI";
// A settings record of another type is refused here rather than read or written at the
// positions of an AMSI record.
constexpr std::int32_t kReadTypeCheckLine = 37;
constexpr std::int32_t kApplyTypeCheckLine = 71;

constexpr ConversionRule<ProductWorkMode, AMSI::WorkMode> kWorkModeRules[] = {
    {ProductWorkMode{1}, AMSI::WorkMode{1}},
    {ProductWorkMode{2}, AMSI::WorkMode{2}},
    {ProductWorkMode{3}, AMSI::WorkMode{3}},
};

struct AmsiPreset {
    bool scanArchives;
    bool scanInstallPackages;
    bool scanOfficeFiles;
    bool doNotUnpackArchivesWhenBig;
    std::int32_t doNotUnpackArchivesWhenBiggerThanMb;
    bool useMorravel;
};

constexpr AmsiPreset kLevel0{false, false, true, true, 8, true};
constexpr AmsiPreset kLevel2{false, false, false, true, 8, true};
constexpr AmsiPreset kLevel3{true, true, true, false, 8, false};
constexpr scan_rules::PresetRow<AmsiPreset> kPresets[] = {{0, &kLevel0}, {2, &kLevel2}, {3, &kLevel3}};

// Booleans match only as the exact bytes 0 and 1.
bool Is(bool_t value, bool expected) { return value.Byte() == (expected ? 1u : 0u); }

bool MatchesPreset(const AMSI::Settings& s, const AmsiPreset& p) {
    return Is(s.scanArchives.value, p.scanArchives) && Is(s.scanInstallPackages.value, p.scanInstallPackages) &&
           Is(s.scanOfficeFiles.value, p.scanOfficeFiles) &&
           Is(s.doNotUnpackArchivesWhenBig.value, p.doNotUnpackArchivesWhenBig) &&
           s.doNotUnpackArchivesWhenBiggerThanMb.value == p.doNotUnpackArchivesWhenBiggerThanMb &&
           Is(s.useMorravel.value, p.useMorravel);
}

AMSI::Settings InitialSettings() {
    AMSI::Settings s{};
    s.enabled.value = true;
    s.workMode.value = AMSI::WorkMode{1};
    s.scanArchives.value = false;
    s.scanInstallPackages.value = false;
    s.scanOfficeFiles.value = true;
    s.doNotUnpackArchivesWhenBig.value = true;
    s.doNotUnpackArchivesWhenBiggerThanMb.value = 8;
    s.useMorravel.value = true;
    return s;
}

}  // namespace

AMSI::Settings AmsiSettingsConverter::GetSettings(ISettingsStorage& storage) {
    Settings out = InitialSettings();
    const ISettingsStorage& reader = storage;
    const zul::string8_t name(kProfileName);
    // No profile or no settings record: nothing to convert, the initial values stand.
    if (!reader.HasProfile(name)) return out;
    const cTmProfileData& data = reader[name].m_data;
    const auto* record = static_cast<const zul::SerializableObject*>(data.settings());
    if (record == nullptr) return out;
    const cAmsiSettings* found = tessel::RecordCast<cAmsiSettings>(record);
    ZUL_CHECK_AT(kSourceFile, kReadTypeCheckLine, found != nullptr);
    const cAmsiSettings& a = *found;

    out.enabled = ReadProfileEnabled(data);
    out.workMode = ReadFlagged(a, a.m_nWorkMode, ConvertEnum(kWorkModeRules, ProductWorkMode{a.m_nWorkMode}));
    out.scanArchives = ReadFlagged(a, a.m_bScanArchives, bool_t::FromByte(a.m_bScanArchives));
    out.scanInstallPackages = ReadFlagged(a, a.m_bScanInstallPackages, a.m_bScanInstallPackages != 0);
    out.scanOfficeFiles = ReadFlagged(a, a.m_bScanOffice, bool_t::FromByte(a.m_bScanOffice));
    out.doNotUnpackArchivesWhenBig = ReadFlagged(a, a.m_sizeLimit, a.m_sizeLimit[product::kLimitSwitch] != 0);
    out.doNotUnpackArchivesWhenBiggerThanMb =
        ReadFlagged(a, a.m_sizeLimit, static_cast<std::int32_t>(a.m_sizeLimit[product::kLimitValue]));
    out.useMorravel = ReadFlagged(a, a.m_bUseMorravel, a.m_bUseMorravel != 0);
    return out;
}

void AmsiSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    const zul::string8_t name(kProfileName);
    if (!storage.HasProfile(name)) return;
    // Only a profile that has a settings record is opened for modification (and so written back).
    const ISettingsStorage& reader = storage;
    if (reader[name].m_data.settings() == nullptr) return;
    cTmProfileData& data = storage[name].m_data;
    auto& a = SettingsRecord<cAmsiSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyTypeCheckLine));

    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, kPresets, MatchesPreset), in.scanArchives.mandatory,
                      in.scanArchives.locked);
    WriteField(a, a.m_nWorkMode, ConvertEnum(kWorkModeRules, in.workMode.value), in.workMode);
    WriteField(a, a.m_bScanArchives, in.scanArchives.value.Byte(), in.scanArchives);
    WriteField(a, a.m_bScanInstallPackages, ToWord(in.scanInstallPackages.value), in.scanInstallPackages);
    WriteField(a, a.m_bScanOffice, in.scanOfficeFiles.value.Byte(), in.scanOfficeFiles);
    // One set of bits for the pair: the limit's switch gives them.
    a.m_sizeLimit = {ToWord(in.doNotUnpackArchivesWhenBig.value),
                     static_cast<std::uint32_t>(in.doNotUnpackArchivesWhenBiggerThanMb.value)};
    SetFlags(a, a.m_sizeLimit, in.doNotUnpackArchivesWhenBig);
    WriteField(a, a.m_bUseMorravel, ToWord(in.useMorravel.value), in.useMorravel);
}

}  // namespace pex_settings_compatibility
