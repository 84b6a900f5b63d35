/*
 * Converts the file monitor's settings between the product's File_Monitoring profile and the
 * compatible FileAv::Settings. Most fields pass through row tables used for both reading and
 * writing; the sleep mode's application list, the scan objects, the scan action, the heuristic
 * levels and the compound flags need code of their own. The sleep mode sits in a separate
 * sub-record of the profile, the rest of the scan settings in cOasSettings. Applying rebuilds both
 * lists from the incoming settings and derives the profile's level from a preset match. The scan
 * action and the detect behaviour meet in one product word, so that word is settled near the end
 * of applying.
 */
#include "converters/threat/file_antivirus_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
#include "converters/common/profile_records.h"
#include "converters/common/scan_settings_rules.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// The numbers below are passed to the checks as constants and do not follow the position of the
// code in this file.
constexpr char kSourceFile[] = "file_antivirus_settings_converter";
constexpr char kProfileName[] = "File_Monitoring";
constexpr std::int32_t kReadCheckLine = 146;
constexpr std::int32_t kApplyCheckLine = 268;
constexpr std::int32_t kCompoundFlagsLine = 375;

// Masks within the one word m_nContainerFlags: a word of 0x4 reads as terminate on and exclude
// off, 0x6 as both on.
constexpr std::uint32_t kTerminateContainerBit = 0x4;
constexpr std::uint32_t kExcludeOpenFromContainerBit = 0x2;
// The action word's marker of "report only" (scan action 3).
constexpr std::uint32_t kReportOnlyMarker = 15;

// Product 0 and compatible 1 belong together, as do product 1 and compatible 0. The presets below
// hold compatible numbers, so a preset filter of 0 stands for a stored 1.
constexpr ConversionRule<enScanFilter, FileAv::ScanFilter> kScanFilterRules[] = {
    {enScanFilter{0}, FileAv::ScanFilter{1}},
    {enScanFilter{1}, FileAv::ScanFilter{0}},
    {enScanFilter{2}, FileAv::ScanFilter{2}},
};

// The numbering differs on the two sides, so a plain cast would pick another mode: stored 5 reads
// as 0, stored 2 as 3 and stored 3 as 2.
constexpr ConversionRule<enWorkingMode, FileAv::ScanMode> kScanModeRules[] = {
    {enWorkingMode{5}, FileAv::ScanMode{0}}, {enWorkingMode{0}, FileAv::ScanMode{1}},
    {enWorkingMode{2}, FileAv::ScanMode{3}}, {enWorkingMode{3}, FileAv::ScanMode{2}},
    {enWorkingMode{1}, FileAv::ScanMode{4}}, {enWorkingMode{6}, FileAv::ScanMode{5}},
};

// Each number occurs once on its side, so a listed type survives a round trip: stored 8 reads as
// 4, and 4 is written as 8. A new type needs a number unused in both columns to keep this.
constexpr ConversionRule<std::uint32_t, FileAv::ScanObjectType> kScanObjectTypeRules[] = {
    {0, FileAv::ScanObjectType{0}},   {1, FileAv::ScanObjectType{7}},  {2, FileAv::ScanObjectType{3}},
    {3, FileAv::ScanObjectType{2}},   {7, FileAv::ScanObjectType{8}},  {8, FileAv::ScanObjectType{4}},
    {9, FileAv::ScanObjectType{6}},   {10, FileAv::ScanObjectType{5}}, {12, FileAv::ScanObjectType{1}},
    {18, FileAv::ScanObjectType{11}}, {33, FileAv::ScanObjectType{9}}, {34, FileAv::ScanObjectType{10}},
};

// Product action 3 reads as 3; compatible 7 writes product 3 as well.
constexpr ConversionRule<enScanAction, FileAv::DetectBehavior> kDetectBehaviorRules[] = {
    {enScanAction{0}, FileAv::DetectBehavior{0}}, {enScanAction{1}, FileAv::DetectBehavior{1}},
    {enScanAction{2}, FileAv::DetectBehavior{2}}, {enScanAction{3}, FileAv::DetectBehavior{3}},
    {enScanAction{4}, FileAv::DetectBehavior{4}}, {enScanAction{5}, FileAv::DetectBehavior{5}},
    {enScanAction{6}, FileAv::DetectBehavior{6}}, {enScanAction{3}, FileAv::DetectBehavior{7}},
    {enScanAction{7}, FileAv::DetectBehavior{8}},
};

// Levels are stored as emulation values, with 10 for level 3, 3 for level 2 and 1 for level 1.
constexpr ConversionRule<std::uint32_t, FileAv::HeuristicLevel> HeuristicLevelConversionRules[] = {
    {10, FileAv::HeuristicLevel{3}},
    {3, FileAv::HeuristicLevel{2}},
    {1, FileAv::HeuristicLevel{1}},
};
// Differs from the table above in the top level, which is 5 here and 10 there. The two stored
// values therefore have to be converted before they are compared: 10 and 5 agree, since both give
// level 3.
constexpr ConversionRule<std::uint32_t, FileAv::HeuristicLevel> HeuristicLevelScriptConversionRules[] = {
    {5, FileAv::HeuristicLevel{3}},
    {3, FileAv::HeuristicLevel{2}},
    {1, FileAv::HeuristicLevel{1}},
};

// This is the condition as text, which the compiler does not tie to the tables or fields it names;
// a renamed table needs the same change here.
constexpr char kHeuristicCheckText[] =
    "oasSettings.m_bEmulEnable == oasSettings.m_bEmulScriptEnable && "
    "ConvertEnum(HeuristicLevelConversionRules, oasSettings.m_nEmulValue) == "
    "ConvertEnum(HeuristicLevelScriptConversionRules, oasSettings.m_nEmulScriptValue)";

// One set of gates serves all readings in the process, because the static is created on the first
// call and kept.
scan_rules::ScanReportGates& Gates() {
    static scan_rules::ScanReportGates gates;
    return gates;
}

// The compatible object types that the product marks with its type flag.
bool IsFlaggedObjectType(std::uint32_t type) {
    // These are compatible numbers, not stored ones: by the type table they correspond to stored
    // 8, 10, 9, 7, 33 and 34.
    constexpr std::uint32_t kFlagged[] = {4, 5, 6, 8, 9, 10};
    for (const std::uint32_t t : kFlagged) {
        if (t == type) return true;
    }
    // Types 0, 1, 2, 3, 7 and 11 end here and are stored without the flag.
    return false;
}

// ---- Rows ----

using Settings = FileAv::Settings;
using Compound = FileAv::CompoundFilesSettings;
using BackgroundCheck = FileAv::CompoundFilesBackgroundCheckSettings;
using SizeLimits = FileAv::CompoundFilesSizeLimitSettings;

// The sleep mode's switches and hours, over its own sub-record (the applications list is code).
constexpr FieldRows kSleepModeRows{
    CompatPartRows{&FileAv::SleepMode::schedule,
                   FieldRows{
                       SwitchRow{&FileAv::SleepModeSchedule::enabled, &cTmSleepMode::m_scheduleEnabled},
                       NumberRow{&FileAv::SleepModeSchedule::from, &cTmSleepMode::m_scheduleFrom},
                       NumberRow{&FileAv::SleepModeSchedule::to, &cTmSleepMode::m_scheduleTo},
                   }},
    CompatPartRows{&FileAv::SleepMode::apps,
                   FieldRows{SwitchRow{&FileAv::SleepModeApps::enabled, &cTmSleepMode::m_appsEnabled}}},
};

// The settings record's one-to-one fields in groups, each read and applied where it stands among
// the code fields (sleep mode list, scan action, scan objects, heuristic levels, the compound
// flags object, the action word), so reading and writing keep their order. The scan filter is
// read before the scan mode and written after it, so each is a group of its own.
constexpr FieldRows kEnabledRows{
    ProfileEnabledRow{&Settings::enabled},
};
constexpr FieldRows kScanFilterRows{
    EnumRow{&Settings::scanFilter, &cOasSettings::m_nScanFilter, kScanFilterRules},
};
constexpr FieldRows kScanModeRows{
    EnumRow{&Settings::scanMode, &cOasSettings::m_nWorkingMode, kScanModeRules},
};
// The modes read with the scan-unchanged switch's flags; they are written (and, harmlessly,
// read) in the order installation packages, archives, office.
constexpr FieldRows kCompoundSwitchRows{
    SwitchRow{&Settings::scanUnchangedObjects, &cOasSettings::m_bScanUnchanged},
    CompatPartRows{
        &Settings::compoundFilesSettings,
        FieldRows{
            scan_rules::CompoundSwitchRow{
                &Compound::installationPackagesScanMode, &cOasSettings::m_bScanInstallPackages,
                scan_rules::CompoundKind::InstallationPackages, &cOasSettings::m_bScanUnchanged},
            scan_rules::CompoundSwitchRow{&Compound::ordinaryArchivesScanMode, &cOasSettings::m_bScanArchives,
                                          scan_rules::CompoundKind::Archives, &cOasSettings::m_bScanUnchanged},
            scan_rules::CompoundSwitchRow{&Compound::officeArchivesScanMode, &cOasSettings::m_bScanOffice,
                                          scan_rules::CompoundKind::OfficeFormats, &cOasSettings::m_bScanUnchanged},
        }},
};
// The mail switch stands for two product words, and each limit row joins a switch and a size with
// one product field. Applying runs this group after the compound flags object has been written.
constexpr FieldRows kMailAndLimitRows{
    CompatPartRows{
        &Settings::compoundFilesSettings,
        FieldRows{
            TwinSwitchRow{&Compound::scanEmailFormats, &cOasSettings::m_bScanMailBases,
                                      &cOasSettings::m_bScanPlainMail},
            CompatPartRows{&Compound::backgroundCheck,
                           FieldRows{LimitRow{&BackgroundCheck::enabled, &BackgroundCheck::minFileSize,
                                              &cOasSettings::m_backgroundCheck}}},
            CompatPartRows{&Compound::sizeLimits, FieldRows{LimitRow{&SizeLimits::enabled, &SizeLimits::maxFileSize,
                                                                     &cOasSettings::m_sizeLimit}}},
        }},
    SwitchRow{&Settings::useMorravel, &cOasSettings::m_bUseMorravel},
    SwitchRow{&Settings::useZenvik, &cOasSettings::m_bUseZenvik},
};
// Both bits share one word: its flags end as those of the last one written.
constexpr FieldRows kProtectionRows{
    SwitchRow{&Settings::enableShutdownProtection, &cOasSettings::m_bShutdownProtection},
    BitRow{&Settings::terminateContainerForUncurableObjects, &cOasSettings::m_nContainerFlags, kTerminateContainerBit},
    BitRow{&Settings::excludeOpenFromContainerTrustedLayer, &cOasSettings::m_nContainerFlags,
           kExcludeOpenFromContainerBit},
};

// ---- Presets ----

struct ScanObjectPreset {
    // The compatible type number, compared directly with ScanObject::type; 4 here is stored as 8
    // in the record.
    std::uint32_t type;
    bool recursive;
    bool noEnvExpand;
    bool followSymLinks;
};

// The presets fill this struct by position, and many neighbours share a type, so reordering fields
// without reordering the initialisers would still compile and change what the presets mean.
struct FileAvPreset {
    std::uint32_t scanMode;
    std::uint32_t scanFilter;
    bool useZenvik;
    bool useMorravel;
    std::uint32_t heuristicLevel;  // both levels
    bool scanUnchangedObjects;
    bool backgroundCheckEnabled;
    // Compared even when the background check is off, so a disabled check with a size other than
    // the preset's 0 breaks the match.
    std::int32_t backgroundCheckMinFileSize;
    bool sizeLimitsEnabled;
    std::int32_t sizeLimitsMaxFileSize;
    std::uint32_t ordinaryArchivesScanMode;
    std::uint32_t installationPackagesScanMode;
    std::uint32_t officeArchivesScanMode;
    bool scanEmailFormats;
    bool enableShutdownProtection;
    bool terminateContainerForUncurableObjects;
    bool excludeOpenFromContainerTrustedLayer;
};

// Every preset scans the same objects, each enabled and without a path.
constexpr ScanObjectPreset kPresetScanScope[] = {
    {4, true, false, true},
    {6, true, false, true},
    {5, false, false, true},
};

// Read by position: scan mode 0, filter 1, both technologies on, heuristic level 1, unchanged
// objects skipped, background check off with size 0, size limit on at 8, archive and package modes
// 0, office mode 1, mail and shutdown protection on, both container switches off.
constexpr FileAvPreset kLevel0{0, 1, true, true, 1, false, false, 0, true, 8, 0, 0, 1, true, true, false, false};
// The size limit is off here, yet the 8 still counts: settings with the limit off and another
// maximum do not match this level.
constexpr FileAvPreset kLevel3{0, 0, true, true, 3, true, false, 0, false, 8, 1, 1, 2, true, true, false, false};
// Differs from kLevel0 in three values: filter 2 instead of 1, office mode 0 instead of 1, and
// mail formats off.
constexpr FileAvPreset kLevel2{0, 2, true, true, 1, false, false, 0, true, 8, 0, 0, 0, false, true, false, false};

// The number beside each preset is the profile level it stands for. The presets have different
// scan filters (1, 0 and 2), so settings can match at most one and the order of the rows does not
// decide the result.
constexpr scan_rules::PresetRow<FileAvPreset> kPresets[] = {{0, &kLevel0}, {3, &kLevel3}, {2, &kLevel2}};

// The comparison goes place by place: the same three objects in the order 4, 5, 6 instead of 4, 6,
// 5 do not match.
bool ScanScopeMatches(const zul::types::vector_t<FileAv::ScanObject>& scope) {
    constexpr std::size_t count = sizeof(kPresetScanScope) / sizeof(kPresetScanScope[0]);
    // Comes first so that the loop can index the scope by the preset's count; an empty scope stops
    // here too.
    if (scope.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const FileAv::ScanObject& o = scope[i];
        const ScanObjectPreset& p = kPresetScanScope[i];
        if (!o.enabled || o.type != p.type || o.path.size() != 0 || o.recursive != p.recursive ||
            o.noEnvExpand != p.noEnvExpand || o.followSymLinks != p.followSymLinks) {
            return false;
        }
    }
    return true;
}

// Weighs values and ignores mandatory and locked flags. The enabled state, sleep mode, scan action
// and detect behaviour take no part, so changing them does not move the settings off a preset.
// Both heuristic levels are held against the same preset number, so levels 1 and 3 together match
// nothing.
bool MatchesPreset(const FileAv::Settings& s, const FileAvPreset& p) {
    const auto& c = s.compoundFilesSettings;
    return scan_rules::Raw(s.scanMode) == p.scanMode && scan_rules::Raw(s.scanFilter) == p.scanFilter &&
           ScanScopeMatches(s.scanScope.value) && s.useZenvik.value == p.useZenvik &&
           s.useMorravel.value == p.useMorravel && scan_rules::Raw(s.heuristicLevel) == p.heuristicLevel &&
           scan_rules::Raw(s.heuristicOnlyLevel) == p.heuristicLevel &&
           s.scanUnchangedObjects.value == p.scanUnchangedObjects &&
           c.backgroundCheck.enabled.value == p.backgroundCheckEnabled &&
           c.backgroundCheck.minFileSize.value == p.backgroundCheckMinFileSize &&
           c.sizeLimits.enabled.value == p.sizeLimitsEnabled &&
           c.sizeLimits.maxFileSize.value == p.sizeLimitsMaxFileSize &&
           scan_rules::Raw(c.ordinaryArchivesScanMode) == p.ordinaryArchivesScanMode &&
           scan_rules::Raw(c.installationPackagesScanMode) == p.installationPackagesScanMode &&
           scan_rules::Raw(c.officeArchivesScanMode) == p.officeArchivesScanMode &&
           c.scanEmailFormats.value == p.scanEmailFormats &&
           s.enableShutdownProtection.value == p.enableShutdownProtection &&
           s.terminateContainerForUncurableObjects.value == p.terminateContainerForUncurableObjects &&
           s.excludeOpenFromContainerTrustedLayer.value == p.excludeOpenFromContainerTrustedLayer;
}

// ---- Reading helpers ----

void ReadSleepMode(const cTmSleepMode& sleep, FileAv::SleepMode& out) {
    ReadRows(kSleepModeRows, RecordFields(sleep), out);
    // The list is refilled from the record, so nothing already in the output survives, and an
    // empty stored list gives an empty result.
    out.apps.apps.value.clear();
    for (const cTmSleepModeApp& app : sleep.m_entries) {
        FileAv::SleepModeApp element;
        element.path = ToString16(app.m_text);
        out.apps.apps.value.push_back(std::move(element));
    }
    // The list's flags belong to the m_entries field as a whole; the single applications carry
    // none.
    TakeFlags(out.apps.apps, sleep, sleep.m_entries);
}

void ReadScanScope(const cOasSettings& oas, PolicyValue<zul::types::vector_t<FileAv::ScanObject>>& out) {
    out.value.clear();
    for (const cScanObjectRecord& record : oas.m_vScanObjects) {
        FileAv::ScanObject element;
        // Only a stored 1 counts as on, here and in the switches below; a word of 2 would read as
        // off.
        element.enabled = record.m_bEnabled == 1;
        // The cast is needed because the element keeps its type as a plain number, while the table
        // yields the enumeration.
        element.type = static_cast<std::uint32_t>(ConvertEnum(kScanObjectTypeRules, record.m_nObjType));
        element.path = ToString16(record.m_strObjPath);
        element.recursive = record.m_bRecursive == 1;
        element.noEnvExpand = record.m_bNoEnvExpand == 1;
        element.followSymLinks = record.m_bFollowLinks == 1;
        out.value.push_back(std::move(element));
    }
    TakeFlags(out, oas, oas.m_vScanObjects);
}

// ---- Applying helpers ----

void ApplySleepMode(cTmProfileData& data, const FileAv::SleepMode& in) {
    // Starts from a new sub-record, not from the stored one, so a field that neither the rows nor
    // the list fill ends with its constructed value.
    cTmSleepMode fresh;
    ApplyRows(kSleepModeRows, in, RecordFieldsToWrite(fresh));
    for (const FileAv::SleepModeApp& app : in.apps.apps.value) {
        cTmSleepModeApp element;
        AssignText(element.m_text, app.path, element);
        PushBack(fresh.m_entries, element);
    }
    // The flags are set on the new sub-record before it is assigned, because the assignment
    // carries its bitmaps along.
    SetFlags(fresh, fresh.m_entries, in.apps.apps);
    // The sub-record is replaced as a whole, its bitmaps included.
    ThrowIfFailed(data.m_record161700.Assign(fresh, true));
}

void ApplyScanScope(cOasSettings& oas, const PolicyValue<zul::types::vector_t<FileAv::ScanObject>>& in) {
    // Built beside the stored list, which the loop still needs for looking up the old objects.
    cVector<cScanObjectRecord> built;
    for (std::size_t i = 0; i < in.value.size(); ++i) {
        const FileAv::ScanObject& object = in.value[i];
        cScanObjectRecord record;
        // Converted before the lookup below, which compares product types on both sides.
        record.m_nObjType = ConvertEnum(kScanObjectTypeRules, FileAv::ScanObjectType{object.type});
        AssignText(record.m_strObjPath, object.path, record);
        // The stored object at the same place, when it is the same object (type and path).
        const cScanObjectRecord* stored = nullptr;
        // The size test must come first, since the incoming list may be longer than the stored
        // one. Objects are paired by place alone: if stored A, B arrives as B, A, neither finds
        // its old record, and both get the further word 1 as new objects do.
        if (i < oas.m_vScanObjects.size() && oas.m_vScanObjects[i].m_nObjType == record.m_nObjType &&
            SameUnits(ToString16(oas.m_vScanObjects[i].m_strObjPath), object.path))
            stored = &oas.m_vScanObjects[i];
        // KeptOrWord receives the old word of the same object, or null when this place has none,
        // for this and the next three switches.
        record.m_bEnabled = KeptOrWord(object.enabled, stored ? &stored->m_bEnabled : nullptr);
        record.m_bRecursive = KeptOrWord(object.recursive, stored ? &stored->m_bRecursive : nullptr);
        record.m_bFollowLinks = KeptOrWord(object.followSymLinks, stored ? &stored->m_bFollowLinks : nullptr);
        record.m_bNoEnvExpand = KeptOrWord(object.noEnvExpand, stored ? &stored->m_bNoEnvExpand : nullptr);
        // Derived from the compatible type again on each write, so a stored flag is not carried
        // over.
        record.m_bTypeFlag = ToWord(IsFlaggedObjectType(object.type));
        // The stored object keeps the word the compatible object has no place for.
        record.m_nFurther = stored ? stored->m_nFurther : 1;
        PushBack(built, record);
    }
    // Waits until the loop is done, because the pointer to the stored object points into the list
    // replaced here. An empty incoming list empties the stored one.
    AssignList(oas.m_vScanObjects, built);
    SetFlags(oas, oas.m_vScanObjects, in);
}

}  // namespace

FileAv::Settings FileAntivirusSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's reading access; indexing the parameter directly
    // would select the modifying one.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& oas = SettingsRecord<cOasSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

    Settings out{};
    // Joins the profile with its record, because the enabled state lives in the profile and the
    // other rows read the record.
    const auto fields = ProfileFields(data, oas);
    ReadRows(kEnabledRows, fields, out);
    ReadSleepMode(data.m_record161700, out.sleepMode);
    // The record as a whole decides the action, while m_bTryDisinfect is the word whose flags go
    // with it.
    out.scanAction = ReadFlagged(
        oas, oas.m_bTryDisinfect,
        FileAv::ScanAction{scan_rules::ReadScanAction(oas, scan_rules::ScanActionReading::FileMonitor, Gates())});
    ReadRows(kScanFilterRows, fields, out);
    ReadRows(kScanModeRows, fields, out);
    ReadScanScope(oas, out.scanScope);
    // The switch rule here is ExactlyOne, unlike the context scan's NonZero, and the tables are
    // the monitor's own, so the shared on-demand setup does not fit.
    scan_rules::ReadHeuristicLevels(oas, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                    scan_rules::HeuristicSwitch::ExactlyOne, Gates().heuristicLevels,
                                    kHeuristicCheckText, out.heuristicLevel, out.heuristicOnlyLevel);
    ReadRows(kCompoundSwitchRows, fields, out);
    // Compares the two mail words before the next rows turn them into a single switch, after which
    // a difference could no longer be seen.
    zul::detail::AssertWithGate(Gates().mailBasesEqualPlainMail, oas.m_bScanMailBases == oas.m_bScanPlainMail,
                                "scanMailBases == scanPlainMail");
    ReadRows(kMailAndLimitRows, fields, out);
    // The action word is also the scan action's (report only) and is written with its flags.
    out.detectBehavior =
        ReadFlagged(oas, oas.m_nScanAction, ConvertEnum(kDetectBehaviorRules, enScanAction{oas.m_nScanAction}));
    ReadRows(kProtectionRows, fields, out);
    return out;
}

// The writes go straight into the loaded profile, one group after another, so a failure midway
// leaves the earlier groups changed. The profile must already hold a cOasSettings record, which is
// fetched before the first write.
void FileAntivirusSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& oas = SettingsRecord<cOasSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    // This group needs the profile as well as the record; the later groups write to the record
    // alone.
    ApplyRows(kEnabledRows, in, ProfileFieldsToWrite(data, oas));
    // Matching uses the incoming settings, so the level does not depend on which record fields
    // have been written yet. Its flags are those of the scan filter.
    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, kPresets, MatchesPreset), in.scanFilter.mandatory,
                      in.scanFilter.locked);
    ApplySleepMode(data, in.sleepMode);
    // Covers the action's switches; its share of the action word follows further down, together
    // with the detect behaviour.
    scan_rules::WriteTrySwitches(oas, in.scanAction);
    ApplyRows(kScanModeRows, in, RecordFieldsToWrite(oas));
    ApplyRows(kScanFilterRows, in, RecordFieldsToWrite(oas));
    ApplyScanScope(oas, in.scanScope);
    scan_rules::WriteHeuristicLevels(oas, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                     in.heuristicLevel, in.heuristicOnlyLevel);
    ApplyRows(kCompoundSwitchRows, in, RecordFieldsToWrite(oas));

    const auto& compound = in.compoundFilesSettings;
    // The flags object must exist before WriteCompoundFlags is called. By this point the switches
    // and lists above are already written.
    ZUL_CHECK_AT(kSourceFile, kCompoundFlagsLine, scan_rules::CompoundFlagsOf(oas.m_compoundFlags) != nullptr);
    // Pairs each kind with a pointer into the incoming settings, so the array must not outlive
    // this call. A swapped pair would still compile, as the three modes share a type.
    const scan_rules::CompoundModeRow<FileAv::CompoundFilesScanMode> modes[] = {
        {scan_rules::CompoundKind::Archives, &compound.ordinaryArchivesScanMode},
        {scan_rules::CompoundKind::InstallationPackages, &compound.installationPackagesScanMode},
        {scan_rules::CompoundKind::OfficeFormats, &compound.officeArchivesScanMode},
    };
    // Takes the scan-unchanged setting along with the modes, as the switch rows above do, so both
    // forms rest on the same input.
    scan_rules::WriteCompoundFlags(oas, modes, in.scanUnchangedObjects);
    ApplyRows(kMailAndLimitRows, in, RecordFieldsToWrite(oas));

    // Scan action 3 (report only) is the action word 0 with its marker, whatever detectBehavior says.
    const bool reportOnly = scan_rules::Raw(in.scanAction) == 3;
    // The flags come from the scan action, not from detectBehavior. With scan action 3 and
    // behaviour 4 the word becomes 0, which later reads as behaviour 0; with scan action 1 and
    // behaviour 7 it becomes 3.
    WriteField(oas, oas.m_nScanAction,
               reportOnly ? 0u : static_cast<std::uint32_t>(ConvertEnum(kDetectBehaviorRules, in.detectBehavior.value)),
               in.scanAction);
    // Written in both cases: a change from action 3 to another must replace the old 15 with 0, or
    // the marker would stay beside an ordinary action word.
    WriteField(oas, oas.m_nAction3Marker, reportOnly ? kReportOnlyMarker : 0u, in.scanAction);
    ApplyRows(kProtectionRows, in, RecordFieldsToWrite(oas));
}

}  // namespace pex_settings_compatibility
