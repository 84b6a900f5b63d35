#pragma once
// What the context scan and the objects scan share of their one record, cScanSettings: the three
// security level presets, the mail and password switches, the limit pairs, and the writing of the
// compound-file part. The compatible structures of the two kinds differ in type but not in these
// members, so the helpers take them as template arguments.
#include <cstdint>
#include <type_traits>

#include "converters/common/converter_toolkit.h"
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

// The e-mail formats switch (the mail-bases word, checked to equal the plain-mail word) and the
// password-protected switch.
template <class Compound>
void ReadMailAndPasswordSwitches(const cScanSettings& scan, Compound& compound, ScanReportGates& gates) {
    zul::detail::AssertWithGate(gates.mailBasesEqualPlainMail, scan.m_bScanMailBases == scan.m_bScanPlainMail,
                                "scanMailBases == scanPlainMail");
    compound.scanEmailFormats = ReadFlagged(scan, scan.m_bScanMailBases, scan.m_bScanMailBases != 0);
    compound.scanPasswordProtectedFiles =
        ReadFlagged(scan, scan.m_bScanPasswordProtected, scan.m_bScanPasswordProtected != 0);
}

// A limit pair's switch and value, each with the pair's flags.
template <class S, class V>
void ReadLimit(const cScanSettings& scan, const ::product::limit_pair& pair, S& enabled, V& value) {
    enabled = ReadFlagged(scan, pair, pair[::product::kLimitSwitch] != 0);
    value = ReadFlagged(scan, pair, static_cast<std::int32_t>(pair[::product::kLimitValue]));
}

// The pair is one field: the switch's flags stand for both words.
inline void WriteLimit(cScanSettings& scan, ::product::limit_pair& field, const PolicyValue<bool_t>& enabled,
                       std::int32_t value) {
    field = {ToWord(enabled.value), static_cast<std::uint32_t>(value)};
    SetFlags(scan, field, enabled);
}

// The compound-file part of an apply: the three kinds' switches, their second modes in the
// unchanged-objects record (which must be present: checked at compoundFlags), the mail and
// password switches, and the size and time limits.
template <class Settings>
void WriteCompoundFilesAndLimits(cScanSettings& scan, const Settings& in, const RecordCheck& compoundFlags) {
    const auto& compound = in.compoundFilesSettings;
    WriteField(scan, scan.m_bScanInstallPackages, ToWord(Raw(compound.installationPackagesScanMode) != 0),
               compound.installationPackagesScanMode);
    WriteField(scan, scan.m_bScanOffice, ToByte(Raw(compound.officeArchivesScanMode) != 0),
               compound.officeArchivesScanMode);
    WriteField(scan, scan.m_bScanArchives, ToByte(Raw(compound.ordinaryArchivesScanMode) != 0),
               compound.ordinaryArchivesScanMode);
    if (CompoundFlagsOf(scan.m_compoundFlags) == nullptr)
        throw zul::detail::CheckFailed(compoundFlags.gate, compoundFlags.sourceFile, compoundFlags.line);
    using Mode = std::remove_cvref_t<decltype(compound.installationPackagesScanMode.value)>;
    const CompoundModeRow<Mode> modes[] = {
        {CompoundKind::InstallationPackages, &compound.installationPackagesScanMode},
        {CompoundKind::OfficeFormats, &compound.officeArchivesScanMode},
        {CompoundKind::Archives, &compound.ordinaryArchivesScanMode},
    };
    WriteCompoundFlags(scan, modes, in.scanUnchangedObjects);

    WriteField(scan, scan.m_bScanMailBases, ToWord(compound.scanEmailFormats.value), compound.scanEmailFormats);
    WriteField(scan, scan.m_bScanPlainMail, ToWord(compound.scanEmailFormats.value), compound.scanEmailFormats);
    WriteField(scan, scan.m_bScanPasswordProtected, ToWord(compound.scanPasswordProtectedFiles.value),
               compound.scanPasswordProtectedFiles);
    WriteLimit(scan, scan.m_sizeLimit, compound.sizeLimits.enabled, compound.sizeLimits.maxFileSize.value);
    WriteLimit(scan, scan.m_timeLimit, in.timeLimits.enabled, in.timeLimits.maxTime.value);
}

}  // namespace pex_settings_compatibility::scan_rules
