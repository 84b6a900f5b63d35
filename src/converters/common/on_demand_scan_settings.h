#pragma once
// What the context scan and the objects scan share of their one record, cScanSettings: the three
// security level presets, the heuristic level rules and their check, the mail and password
// switches, the limit pairs, and the writing of the compound-file part. The compatible
// structures of the two kinds differ in type but not in these members, so the helpers, the rows
// and the rules take them as template arguments.
#include <cstdint>
#include <type_traits>

#include "bridge/enum_conversion.h"

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/common/scan_settings_rules.h"

namespace pex_settings_compatibility::scan_rules {

// The values a security level preset of an on-demand scan is made of.
struct OnDemandScanPreset {
    std::uint32_t scanFilter;
    bool scanUnchangedObjects;
    bool sizeLimitsEnabled;
    std::int32_t maxFileSize;
    std::uint32_t ordinaryArchivesScanMode;
    std::uint32_t installationPackagesScanMode;
    std::uint32_t officeArchivesScanMode;
    bool scanEmailFormats;
    bool scanPasswordProtectedFiles;
    bool timeLimitsEnabled;
    std::int32_t maxTime;
    std::uint32_t heuristicLevel;  // both levels
    bool useZenvik;
    bool useMorravel;
};

inline constexpr OnDemandScanPreset kOnDemandLevel0{0,    true,  false, 100, 2, 2,    2,
                                                    true, false, false, 30,  2, true, true};
inline constexpr OnDemandScanPreset kOnDemandLevel3{0,    true,  false, 100, 2, 2,    2,
                                                    true, false, false, 30,  3, true, true};
inline constexpr OnDemandScanPreset kOnDemandLevel2{1,     false, false, 100, 1, 1,    1,
                                                    false, false, true,  180, 1, true, true};
inline constexpr PresetRow<OnDemandScanPreset> kOnDemandPresets[] = {
    {0, &kOnDemandLevel0}, {3, &kOnDemandLevel3}, {2, &kOnDemandLevel2}};

// The emulation value and the script emulation value to the compatible heuristic level (Level,
// each scan's own enumeration), and the text of the reported check that both say the same.
template <class Level>
inline constexpr ConversionRule<std::uint32_t, Level> kOnDemandHeuristicLevelRules[] = {
    {10, Level{3}},
    {3, Level{2}},
    {1, Level{1}},
};
template <class Level>
inline constexpr ConversionRule<std::uint32_t, Level> kOnDemandScriptHeuristicLevelRules[] = {
    {5, Level{3}},
    {3, Level{2}},
    {1, Level{1}},
};
inline constexpr char kOnDemandHeuristicCheckText[] =
    "profileSettings.m_bEmulEnable == profileSettings.m_bEmulScriptEnable && "
    "ConvertEnum(HeuristicLevelConversionRules, profileSettings.m_nEmulValue) == "
    "ConvertEnum(HeuristicLevelScriptConversionRules, profileSettings.m_nEmulScriptValue)";

// The e-mail formats switch (the mail-bases word, and the plain-mail word kept equal to it) and
// the password-protected switch of a compound-file part.
template <class Compound>
struct MailAndPasswordRows {
    static constexpr auto kRows = FieldRows{
        TwinSwitchRow{&Compound::scanEmailFormats, &cScanSettings::m_bScanMailBases, &cScanSettings::m_bScanPlainMail},
        SwitchRow{&Compound::scanPasswordProtectedFiles, &cScanSettings::m_bScanPasswordProtected},
    };
};

// The one-to-one fields of the compound-file part, as rows over the record, for a compatible
// structure Settings with compoundFilesSettings and timeLimits.
template <class Settings>
struct OnDemandScanRows {
    using Compound = decltype(Settings::compoundFilesSettings);
    using SizeLimits = decltype(Compound::sizeLimits);
    using TimeLimits = decltype(Settings::timeLimits);

    // The three kinds' switches, in the order they are written; each mode reads with its
    // switch's flags.
    static constexpr auto kCompoundSwitches = FieldRows{CompatPartRows{
        &Settings::compoundFilesSettings,
        FieldRows{
            CompoundSwitchRow{&Compound::installationPackagesScanMode, &cScanSettings::m_bScanInstallPackages,
                              CompoundKind::InstallationPackages, &cScanSettings::m_bScanInstallPackages},
            CompoundSwitchRow{&Compound::officeArchivesScanMode, &cScanSettings::m_bScanOffice,
                              CompoundKind::OfficeFormats, &cScanSettings::m_bScanOffice},
            CompoundSwitchRow{&Compound::ordinaryArchivesScanMode, &cScanSettings::m_bScanArchives,
                              CompoundKind::Archives, &cScanSettings::m_bScanArchives},
        }}};

    // The mail and password switches, then the size and time limits (each pair one field that
    // takes its switch's flags).
    static constexpr auto kMailPasswordAndLimits = FieldRows{
        CompatPartRows{&Settings::compoundFilesSettings, MailAndPasswordRows<Compound>::kRows},
        CompatPartRows{&Settings::compoundFilesSettings,
                       FieldRows{CompatPartRows{&Compound::sizeLimits,
                                                FieldRows{LimitRow{&SizeLimits::enabled, &SizeLimits::maxFileSize,
                                                                   &cScanSettings::m_sizeLimit}}}}},
        CompatPartRows{&Settings::timeLimits,
                       FieldRows{LimitRow{&TimeLimits::enabled, &TimeLimits::maxTime, &cScanSettings::m_timeLimit}}},
    };
};

// The reported check that the mail-bases word equals the plain-mail word.
inline void CheckMailWords(const cScanSettings& scan, ScanReportGates& gates) {
    zul::detail::AssertWithGate(gates.mailBasesEqualPlainMail, scan.m_bScanMailBases == scan.m_bScanPlainMail,
                                "scanMailBases == scanPlainMail");
}

// The e-mail formats switch (the mail-bases word, checked to equal the plain-mail word) and the
// password-protected switch, into a compound-file part of a structure with the members above.
template <class Compound>
void ReadMailAndPasswordSwitches(const cScanSettings& scan, Compound& compound, ScanReportGates& gates) {
    CheckMailWords(scan, gates);
    ReadRows(MailAndPasswordRows<Compound>::kRows, RecordFields(scan), compound);
}

// A limit pair's switch and value, each with the pair's flags (for members outside the rows).
template <class S, class V>
void ReadLimit(const cScanSettings& scan, const ::product::limit_pair& pair, S& enabled, V& value) {
    enabled = ReadFlagged(scan, pair, pair[::product::kLimitSwitch] != 0);
    value = ReadFlagged(scan, pair, static_cast<std::int32_t>(pair[::product::kLimitValue]));
}

// The compound-file part of an apply: the three kinds' switches, their second modes in the
// unchanged-objects record (which must be present: checked at compoundFlags), the mail and
// password switches, and the size and time limits.
template <class Settings>
void WriteCompoundFilesAndLimits(cScanSettings& scan, const Settings& in, const RecordCheck& compoundFlags) {
    ApplyRows(OnDemandScanRows<Settings>::kCompoundSwitches, in, RecordFieldsToWrite(scan));
    if (CompoundFlagsOf(scan.m_compoundFlags) == nullptr)
        throw zul::detail::CheckFailed(compoundFlags.gate, compoundFlags.sourceFile, compoundFlags.line);
    const auto& compound = in.compoundFilesSettings;
    using Mode = std::remove_cvref_t<decltype(compound.installationPackagesScanMode.value)>;
    const CompoundModeRow<Mode> modes[] = {
        {CompoundKind::InstallationPackages, &compound.installationPackagesScanMode},
        {CompoundKind::OfficeFormats, &compound.officeArchivesScanMode},
        {CompoundKind::Archives, &compound.ordinaryArchivesScanMode},
    };
    WriteCompoundFlags(scan, modes, in.scanUnchangedObjects);
    ApplyRows(OnDemandScanRows<Settings>::kMailPasswordAndLimits, in, RecordFieldsToWrite(scan));
}

}  // namespace pex_settings_compatibility::scan_rules
