#include "converters/threat/amsi_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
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

using Record = cAmsiSettings;
using S = AMSI::Settings;

// The profile's own field, written before the security level.
constexpr FieldRows kProfileRows{
    ProfileEnabledRow{&S::enabled},
};
// The record's fields, written after the level; the size limit pair takes the flags of its switch.
constexpr FieldRows kRecordRows{
    EnumRow{&S::workMode, &Record::m_nWorkMode, kWorkModeRules},
    StoredByteRow{&S::scanArchives, &Record::m_bScanArchives},
    SwitchRow{&S::scanInstallPackages, &Record::m_bScanInstallPackages},
    StoredByteRow{&S::scanOfficeFiles, &Record::m_bScanOffice},
    LimitRow{&S::doNotUnpackArchivesWhenBig, &S::doNotUnpackArchivesWhenBiggerThanMb, &Record::m_sizeLimit},
    SwitchRow{&S::useMorravel, &Record::m_bUseMorravel},
};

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

    ReadRows(kProfileRows, ProfileFields(data, a), out);
    ReadRows(kRecordRows, RecordFields(a), out);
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

    ApplyRows(kProfileRows, in, ProfileFieldsToWrite(data, a));
    // The level follows from the scan values as a whole: it is no row of its own.
    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, kPresets, MatchesPreset), in.scanArchives.mandatory,
                      in.scanArchives.locked);
    ApplyRows(kRecordRows, in, RecordFieldsToWrite(a));
}

}  // namespace pex_settings_compatibility
