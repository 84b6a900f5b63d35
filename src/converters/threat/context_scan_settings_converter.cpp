#include "converters/threat/context_scan_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/scan_settings_rules.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {


constexpr char kSourceFile[] = "context_scan_settings_converter";
constexpr char kProfileName[] = "Scan_ContextScan";
constexpr std::int32_t kReadCheckLine = 143;
constexpr std::int32_t kApplyCheckLine = 194;
constexpr std::int32_t kCompoundFlagsLine = 127;

constexpr ConversionRule<enScanFilter, ContextScan::ScanFilter> kScanFilterRules[] = {
    {enScanFilter{1}, ContextScan::ScanFilter{0}},
    {enScanFilter{0}, ContextScan::ScanFilter{1}},
    {enScanFilter{2}, ContextScan::ScanFilter{2}},
};

constexpr ConversionRule<std::uint32_t, ContextScan::HeuristicLevel> HeuristicLevelConversionRules[] = {
    {10, ContextScan::HeuristicLevel{3}},
    {3, ContextScan::HeuristicLevel{2}},
    {1, ContextScan::HeuristicLevel{1}},
};
constexpr ConversionRule<std::uint32_t, ContextScan::HeuristicLevel> HeuristicLevelScriptConversionRules[] = {
    {5, ContextScan::HeuristicLevel{3}},
    {3, ContextScan::HeuristicLevel{2}},
    {1, ContextScan::HeuristicLevel{1}},
};

constexpr char kHeuristicCheckText[] =
    "profileSettings.m_bEmulEnable == profileSettings.m_bEmulScriptEnable && "
    "ConvertEnum(HeuristicLevelConversionRules, profileSettings.m_nEmulValue) == "
    "ConvertEnum(HeuristicLevelScriptConversionRules, profileSettings.m_nEmulScriptValue)";

scan_rules::ScanReportGates& Gates() {
    static scan_rules::ScanReportGates gates;
    return gates;
}

// ---- Presets ----

struct ContextScanPreset {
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

constexpr ContextScanPreset kLevel0{0, true, false, 100, 2, 2, 2, true, false, false, 30, 2, true, true};
constexpr ContextScanPreset kLevel3{0, true, false, 100, 2, 2, 2, true, false, false, 30, 3, true, true};
constexpr ContextScanPreset kLevel2{1, false, false, 100, 1, 1, 1, false, false, true, 180, 1, true, true};

constexpr scan_rules::PresetRow<ContextScanPreset> kPresets[] = {{0, &kLevel0}, {3, &kLevel3}, {2, &kLevel2}};

bool MatchesPreset(const ContextScan::Settings& s, const ContextScanPreset& p) {
    const auto& c = s.compoundFilesSettings;
    return scan_rules::Raw(s.scanFilter) == p.scanFilter && s.scanUnchangedObjects.value == p.scanUnchangedObjects &&
           c.sizeLimits.enabled.value == p.sizeLimitsEnabled && c.sizeLimits.maxFileSize.value == p.maxFileSize &&
           scan_rules::Raw(c.ordinaryArchivesScanMode) == p.ordinaryArchivesScanMode &&
           scan_rules::Raw(c.installationPackagesScanMode) == p.installationPackagesScanMode &&
           scan_rules::Raw(c.officeArchivesScanMode) == p.officeArchivesScanMode &&
           c.scanEmailFormats.value == p.scanEmailFormats &&
           c.scanPasswordProtectedFiles.value == p.scanPasswordProtectedFiles &&
           s.timeLimits.enabled.value == p.timeLimitsEnabled && s.timeLimits.maxTime.value == p.maxTime &&
           scan_rules::Raw(s.heuristicLevel) == p.heuristicLevel &&
           scan_rules::Raw(s.heuristicOnlyLevel) == p.heuristicLevel && s.useZenvik.value == p.useZenvik &&
           s.useMorravel.value == p.useMorravel;
}

}  // namespace

ContextScan::Settings ContextScanSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const cScanSettings* profileSettings =
        tessel::RecordCast<cScanSettings>(static_cast<const zul::SerializableObject*>(data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadCheckLine, profileSettings != nullptr);
    const cScanSettings& scan = *profileSettings;

    Settings out{};
    out.forceAdvancedDisinfection =
        ReadFlagged(scan, scan.m_bForceAdvancedDisinfection, bool_t::FromByte(scan.m_bForceAdvancedDisinfection));
    out.scanAction = ReadFlagged(
        scan, scan.m_bTryDisinfect,
        ContextScan::ScanAction{scan_rules::ReadScanAction(scan, scan_rules::ScanActionReading::TrySwitches, Gates())});
    out.scanFilter =
        ReadFlagged(scan, scan.m_nScanFilter, ConvertEnum(kScanFilterRules, enScanFilter{scan.m_nScanFilter}));
    out.scanUnchangedObjects = ReadFlagged(scan, scan.m_bScanUnchanged, scan.m_bScanUnchanged != 0);

    auto& compound = out.compoundFilesSettings;
    using Mode = ContextScan::CompoundFilesScanMode;
    compound.installationPackagesScanMode =
        ReadFlagged(scan, scan.m_bScanInstallPackages,
                    Mode{scan_rules::ReadCompoundMode(scan, scan.m_bScanInstallPackages != 0,
                                                      scan_rules::CompoundKind::InstallationPackages)});
    compound.officeArchivesScanMode = ReadFlagged(
        scan, scan.m_bScanOffice,
        Mode{scan_rules::ReadCompoundMode(scan, scan.m_bScanOffice != 0, scan_rules::CompoundKind::OfficeFormats)});
    compound.ordinaryArchivesScanMode = ReadFlagged(
        scan, scan.m_bScanArchives,
        Mode{scan_rules::ReadCompoundMode(scan, scan.m_bScanArchives != 0, scan_rules::CompoundKind::Archives)});
    zul::detail::AssertWithGate(Gates().mailBasesEqualPlainMail, scan.m_bScanMailBases == scan.m_bScanPlainMail,
                                "scanMailBases == scanPlainMail");
    compound.scanEmailFormats = ReadFlagged(scan, scan.m_bScanMailBases, scan.m_bScanMailBases != 0);
    compound.scanPasswordProtectedFiles =
        ReadFlagged(scan, scan.m_bScanPasswordProtected, scan.m_bScanPasswordProtected != 0);
    compound.sizeLimits.enabled = ReadFlagged(scan, scan.m_sizeLimit, scan.m_sizeLimit[product::kLimitSwitch] != 0);
    compound.sizeLimits.maxFileSize =
        ReadFlagged(scan, scan.m_sizeLimit, static_cast<std::int32_t>(scan.m_sizeLimit[product::kLimitValue]));
    out.timeLimits.enabled = ReadFlagged(scan, scan.m_timeLimit, scan.m_timeLimit[product::kLimitSwitch] != 0);
    out.timeLimits.maxTime =
        ReadFlagged(scan, scan.m_timeLimit, static_cast<std::int32_t>(scan.m_timeLimit[product::kLimitValue]));

    scan_rules::ReadHeuristicLevels(scan, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                    scan_rules::HeuristicSwitch::NonZero, Gates().heuristicLevels, kHeuristicCheckText,
                                    out.heuristicLevel, out.heuristicOnlyLevel);
    out.useMorravel = ReadFlagged(scan, scan.m_bUseMorravel, scan.m_bUseMorravel != 0);
    out.useZenvik = ReadFlagged(scan, scan.m_bUseZenvik, scan.m_bUseZenvik != 0);
    return out;
}

void ContextScanSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    cScanSettings* profileSettings = tessel::RecordCast<cScanSettings>(data.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyCheckLine, profileSettings != nullptr);
    cScanSettings& scan = *profileSettings;

    // The kind has no enabled switch: the profile's enabled state is left alone.
    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, kPresets, MatchesPreset), in.scanFilter.mandatory,
                      in.scanFilter.locked);
    WriteField(scan, scan.m_bForceAdvancedDisinfection, in.forceAdvancedDisinfection.value.Byte(),
               in.forceAdvancedDisinfection);
    scan_rules::WriteTrySwitches(scan, in.scanAction);
    WriteField(scan, scan.m_nScanFilter, ConvertEnum(kScanFilterRules, in.scanFilter.value), in.scanFilter);
    WriteField(scan, scan.m_bScanUnchanged, ToWord(in.scanUnchangedObjects.value), in.scanUnchangedObjects);

    const auto& compound = in.compoundFilesSettings;
    WriteField(scan, scan.m_bScanInstallPackages, ToWord(scan_rules::Raw(compound.installationPackagesScanMode) != 0),
               compound.installationPackagesScanMode);
    WriteField(scan, scan.m_bScanOffice, ToByte(scan_rules::Raw(compound.officeArchivesScanMode) != 0),
               compound.officeArchivesScanMode);
    WriteField(scan, scan.m_bScanArchives, ToByte(scan_rules::Raw(compound.ordinaryArchivesScanMode) != 0),
               compound.ordinaryArchivesScanMode);
    ZUL_CHECK_AT(kSourceFile, kCompoundFlagsLine, scan_rules::CompoundFlagsOf(scan.m_compoundFlags) != nullptr);
    const scan_rules::CompoundModeRow<ContextScan::CompoundFilesScanMode> modes[] = {
        {scan_rules::CompoundKind::InstallationPackages, &compound.installationPackagesScanMode},
        {scan_rules::CompoundKind::OfficeFormats, &compound.officeArchivesScanMode},
        {scan_rules::CompoundKind::Archives, &compound.ordinaryArchivesScanMode},
    };
    scan_rules::WriteCompoundFlags(scan, modes, in.scanUnchangedObjects);

    WriteField(scan, scan.m_bScanMailBases, ToWord(compound.scanEmailFormats.value), compound.scanEmailFormats);
    WriteField(scan, scan.m_bScanPlainMail, ToWord(compound.scanEmailFormats.value), compound.scanEmailFormats);
    WriteField(scan, scan.m_bScanPasswordProtected, ToWord(compound.scanPasswordProtectedFiles.value),
               compound.scanPasswordProtectedFiles);
    // Each pair is written as a whole with the flags of its switch.
    scan.m_sizeLimit = {ToWord(compound.sizeLimits.enabled.value),
                        static_cast<std::uint32_t>(compound.sizeLimits.maxFileSize.value)};
    SetFlags(scan, scan.m_sizeLimit, compound.sizeLimits.enabled);
    scan.m_timeLimit = {ToWord(in.timeLimits.enabled.value), static_cast<std::uint32_t>(in.timeLimits.maxTime.value)};
    SetFlags(scan, scan.m_timeLimit, in.timeLimits.enabled);

    scan_rules::WriteHeuristicLevels(scan, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                     in.heuristicLevel, in.heuristicOnlyLevel);
    WriteField(scan, scan.m_bUseMorravel, ToWord(in.useMorravel.value), in.useMorravel);
    WriteField(scan, scan.m_bUseZenvik, ToWord(in.useZenvik.value), in.useZenvik);
}

}  // namespace pex_settings_compatibility
