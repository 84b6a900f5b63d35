#include "converters/threat/context_scan_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/on_demand_scan_settings.h"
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

using ContextScanPreset = scan_rules::OnDemandScanPreset;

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
    const auto& scan =
        ReadProfileRecord<cScanSettings>(storage, kProfileName, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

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
    scan_rules::ReadMailAndPasswordSwitches(scan, compound, Gates());
    scan_rules::ReadLimit(scan, scan.m_sizeLimit, compound.sizeLimits.enabled, compound.sizeLimits.maxFileSize);
    scan_rules::ReadLimit(scan, scan.m_timeLimit, out.timeLimits.enabled, out.timeLimits.maxTime);

    scan_rules::ReadHeuristicLevels(scan, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                    scan_rules::HeuristicSwitch::NonZero, Gates().heuristicLevels, kHeuristicCheckText,
                                    out.heuristicLevel, out.heuristicOnlyLevel);
    out.useMorravel = ReadFlagged(scan, scan.m_bUseMorravel, scan.m_bUseMorravel != 0);
    out.useZenvik = ReadFlagged(scan, scan.m_bUseZenvik, scan.m_bUseZenvik != 0);
    return out;
}

void ContextScanSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& scan = SettingsRecord<cScanSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    // The kind has no enabled switch: the profile's enabled state is left alone.
    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, scan_rules::kOnDemandPresets, MatchesPreset),
                      in.scanFilter.mandatory, in.scanFilter.locked);
    WriteField(scan, scan.m_bForceAdvancedDisinfection, in.forceAdvancedDisinfection.value.Byte(),
               in.forceAdvancedDisinfection);
    scan_rules::WriteTrySwitches(scan, in.scanAction);
    WriteField(scan, scan.m_nScanFilter, ConvertEnum(kScanFilterRules, in.scanFilter.value), in.scanFilter);
    WriteField(scan, scan.m_bScanUnchanged, ToWord(in.scanUnchangedObjects.value), in.scanUnchangedObjects);

    scan_rules::WriteCompoundFilesAndLimits(scan, in, PEX_RECORD_CHECK_HERE(kSourceFile, kCompoundFlagsLine));

    scan_rules::WriteHeuristicLevels(scan, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                     in.heuristicLevel, in.heuristicOnlyLevel);
    WriteField(scan, scan.m_bUseMorravel, ToWord(in.useMorravel.value), in.useMorravel);
    WriteField(scan, scan.m_bUseZenvik, ToWord(in.useZenvik.value), in.useZenvik);
}

}  // namespace pex_settings_compatibility
