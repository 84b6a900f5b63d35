/*
 * Carries the context scan's settings between the product's cScanSettings record in the
 * Scan_ContextScan profile and the compatible ContextScan::Settings. Fields with a direct
 * counterpart go through row tables that serve both directions, while the scan action, the
 * compound flags and the two heuristic levels are handled by code between the row groups. Applying
 * also compares the incoming settings with the on-demand presets and stores the resulting level in
 * the profile. Readings share one static set of report gates; applying does not touch it.
 */
#include "converters/threat/context_scan_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
#include "converters/common/on_demand_scan_settings.h"
#include "converters/common/scan_settings_rules.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// These numbers are fixed constants handed to the record checks, so moving code in this file does
// not change what the checks receive.
constexpr char kSourceFile[] = "context_scan_settings_converter";
constexpr char kProfileName[] = "Scan_ContextScan";
constexpr std::int32_t kReadCheckLine = 143;
constexpr std::int32_t kApplyCheckLine = 194;
constexpr std::int32_t kCompoundFlagsLine = 127;

// Values 0 and 1 change places and 2 stays: a stored 1 reads as compatible 0, and compatible 0 is
// written back as 1.
constexpr ConversionRule<enScanFilter, ContextScan::ScanFilter> kScanFilterRules[] = {
    {enScanFilter{1}, ContextScan::ScanFilter{0}},
    {enScanFilter{0}, ContextScan::ScanFilter{1}},
    {enScanFilter{2}, ContextScan::ScanFilter{2}},
};

// The heuristic levels read as the objects scan's do.
constexpr const auto& kHeuristicRules = scan_rules::kOnDemandHeuristicLevelRules<ContextScan::HeuristicLevel>;
constexpr const auto& kScriptHeuristicRules =
    scan_rules::kOnDemandScriptHeuristicLevelRules<ContextScan::HeuristicLevel>;

// The function-local static is built on the first call and lives until the program ends, so gate
// state carries over from one reading to the next.
scan_rules::ScanReportGates& Gates() {
    static scan_rules::ScanReportGates gates;
    return gates;
}

using Settings = ContextScan::Settings;
using OnDemandRows = scan_rules::OnDemandScanRows<Settings>;

// The kind's one-to-one fields in groups, each read and applied where the fields' reading and
// writing stand among the code fields (the scan action, the compound flags object, the heuristic
// levels), so both keep their order.
constexpr FieldRows kDisinfectionRows{
    StoredByteRow{&Settings::forceAdvancedDisinfection, &cScanSettings::m_bForceAdvancedDisinfection},
};
constexpr FieldRows kFilterRows{
    EnumRow{&Settings::scanFilter, &cScanSettings::m_nScanFilter, kScanFilterRules},
    SwitchRow{&Settings::scanUnchangedObjects, &cScanSettings::m_bScanUnchanged},
};
constexpr FieldRows kTechnologyRows{
    SwitchRow{&Settings::useMorravel, &cScanSettings::m_bUseMorravel},
    SwitchRow{&Settings::useZenvik, &cScanSettings::m_bUseZenvik},
};

// ---- Presets ----

using ContextScanPreset = scan_rules::OnDemandScanPreset;

// Compares values without their mandatory and locked flags. The preset has one heuristic level for
// both fields, so settings whose two levels differ match no preset. The scan action and forced
// advanced disinfection are not compared, so changing them leaves the match as it was.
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
    const auto fields = RecordFields(scan);

    Settings out{};
    ReadRows(kDisinfectionRows, fields, out);
    // The action is worked out from the whole record, but the word named for its flags is
    // m_bTryDisinfect.
    out.scanAction = ReadFlagged(
        scan, scan.m_bTryDisinfect,
        ContextScan::ScanAction{scan_rules::ReadScanAction(scan, scan_rules::ScanActionReading::TrySwitches, Gates())});
    ReadRows(kFilterRows, fields, out);
    ReadRows(OnDemandRows::kCompoundSwitches, fields, out);
    // The mail words are checked before the next group reads the mail fields.
    scan_rules::CheckMailWords(scan, Gates());
    ReadRows(OnDemandRows::kMailPasswordAndLimits, fields, out);

    scan_rules::ReadHeuristicLevels(scan, kHeuristicRules, kScriptHeuristicRules, scan_rules::HeuristicSwitch::NonZero,
                                    Gates().heuristicLevels, scan_rules::kOnDemandHeuristicCheckText,
                                    out.heuristicLevel, out.heuristicOnlyLevel);
    ReadRows(kTechnologyRows, fields, out);
    return out;
}

// The level is worked out from the incoming settings, not from the record, and takes the flags of
// the scan filter.
void ContextScanSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& scan = SettingsRecord<cScanSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    // The kind has no enabled switch: the profile's enabled state is left alone.
    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, scan_rules::kOnDemandPresets, MatchesPreset),
                      in.scanFilter.mandatory, in.scanFilter.locked);
    ApplyRows(kDisinfectionRows, in, RecordFieldsToWrite(scan));
    scan_rules::WriteTrySwitches(scan, in.scanAction);
    ApplyRows(kFilterRows, in, RecordFieldsToWrite(scan));

    // One call covers the compound files and limits that reading takes in separate groups.
    scan_rules::WriteCompoundFilesAndLimits(scan, in, PEX_RECORD_CHECK_HERE(kSourceFile, kCompoundFlagsLine));

    scan_rules::WriteHeuristicLevels(scan, kHeuristicRules, kScriptHeuristicRules, in.heuristicLevel,
                                     in.heuristicOnlyLevel);
    ApplyRows(kTechnologyRows, in, RecordFieldsToWrite(scan));
}

}  // namespace pex_settings_compatibility
