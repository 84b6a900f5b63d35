#include "converters/tasks/objects_scan_settings_converter.h"

#include <cstddef>
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
#include "converters/common/on_demand_scan_settings.h"
#include "converters/common/scan_settings_rules.h"
#include "converters/tasks/scan_task_objects.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/tasks.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ObjectsScan::ScanFilter,
                   "pex_settings_compatibility::ObjectsScan::ScanFilter");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ObjectsScan::HeuristicLevel,
                   "pex_settings_compatibility::ObjectsScan::HeuristicLevel");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ObjectsScan::ThreadPriority,
                   "pex_settings_compatibility::ObjectsScan::ThreadPriority");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ObjectsScan::IoPriority,
                   "pex_settings_compatibility::ObjectsScan::IoPriority");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ObjectsScan::ScanObjectType,
                   "pex_settings_compatibility::ObjectsScan::ScanObjectType");

namespace pex_settings_compatibility {

namespace {

using ObjectsScan::CompoundFilesScanMode;
using ObjectsScan::HeuristicLevel;
using ObjectsScan::IoPriority;
using ObjectsScan::ScanFilter;
using ObjectsScan::ScanObjectType;
using ObjectsScan::ThreadPriority;

constexpr char kSourceFile[] = "objects_scan_settings_converter";
constexpr char kProfileName[] = "Scan_Objects";
constexpr char kStartupTaskName[] = "Scan_Startup";
constexpr std::int32_t kReadCheckLine = 216;
constexpr std::int32_t kCompoundFlagsReadLine = 150;
constexpr std::int32_t kApplyCheckLine = 281;
constexpr std::int32_t kCompoundFlagsApplyLine = 322;

constexpr ConversionRule<enScanFilter, ScanFilter> kScanFilterRules[] = {
    {enScanFilter{1}, ScanFilter{0}},
    {enScanFilter{0}, ScanFilter{1}},
    {enScanFilter{2}, ScanFilter{2}},
};

// The heuristic levels read as the context scan's do.
constexpr const auto& kHeuristicRules = scan_rules::kOnDemandHeuristicLevelRules<HeuristicLevel>;
constexpr const auto& kScriptHeuristicRules = scan_rules::kOnDemandScriptHeuristicLevelRules<HeuristicLevel>;

constexpr ConversionRule<std::int32_t, ThreadPriority> kThreadPriorityRules[] = {
    {0, ThreadPriority{0}}, {1, ThreadPriority{1}}, {2, ThreadPriority{2}},
    {3, ThreadPriority{3}}, {4, ThreadPriority{4}}, {100, ThreadPriority{100}},
};

constexpr ConversionRule<std::int32_t, IoPriority> kIoPriorityRules[] = {
    {0, IoPriority{0}},
    {1, IoPriority{1}},
};

constexpr ConversionRule<std::int32_t, ScanObjectType> kScanObjectTypeRules[] = {
    {15, ScanObjectType{4}},  {18, ScanObjectType{6}},  {19, ScanObjectType{7}},  {20, ScanObjectType{8}},
    {22, ScanObjectType{9}},  {23, ScanObjectType{10}}, {32, ScanObjectType{11}}, {5, ScanObjectType{1}},
    {4, ScanObjectType{14}},  {17, ScanObjectType{15}}, {11, ScanObjectType{16}}, {14, ScanObjectType{17}},
    {6, ScanObjectType{18}},  {0, ScanObjectType{19}},  {12, ScanObjectType{20}}, {3, ScanObjectType{21}},
    {2, ScanObjectType{22}},  {1, ScanObjectType{0}},   {7, ScanObjectType{2}},   {8, ScanObjectType{23}},
    {9, ScanObjectType{25}},  {10, ScanObjectType{24}}, {33, ScanObjectType{12}}, {34, ScanObjectType{13}},
    {21, ScanObjectType{3}},  {16, ScanObjectType{5}},  {35, ScanObjectType{26}},
};

// The compatible object types that the product keeps as predefined objects.
constexpr std::uint32_t kPredefinedObjectTypes[] = {1, 2, 3, 5, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 25};

bool IsPredefinedObjectType(std::uint32_t type) {
    for (const std::uint32_t predefined : kPredefinedObjectTypes) {
        if (predefined == type) return true;
    }
    return false;
}

scan_rules::ScanReportGates& Gates() {
    static scan_rules::ScanReportGates gates;
    return gates;
}
zul::detail::ReportGate& UnchangedObjectsGate() {
    static zul::detail::ReportGate gate;
    return gate;
}

// ---- Presets ----

using ObjectsScanPreset = scan_rules::OnDemandScanPreset;

// The start-up scan does not open ordinary archives or installation packages at its levels.
constexpr ObjectsScanPreset kStartupLevel0{0, true, false, 100, 0, 0, 2, true, false, false, 30, 2, true, true};
constexpr ObjectsScanPreset kStartupLevel3{0, true, false, 100, 0, 0, 2, true, false, false, 30, 3, true, true};
constexpr ObjectsScanPreset kStartupLevel2{1, false, false, 100, 0, 0, 1, false, false, true, 180, 1, true, true};
constexpr scan_rules::PresetRow<ObjectsScanPreset> kStartupPresets[] = {
    {0, &kStartupLevel0}, {3, &kStartupLevel3}, {2, &kStartupLevel2}};

// Bools compare as their stored bytes: a byte other than 0 or 1 matches no preset.
std::uint32_t Byte(const PolicyValue<bool_t>& v) { return v.value.Byte(); }

bool MatchesPreset(const ObjectsScan::Settings& s, const ObjectsScanPreset& p) {
    const auto& c = s.compoundFilesSettings;
    return scan_rules::Raw(s.scanFilter) == p.scanFilter && Byte(s.scanUnchangedObjects) == p.scanUnchangedObjects &&
           Byte(c.sizeLimits.enabled) == p.sizeLimitsEnabled && c.sizeLimits.maxFileSize.value == p.maxFileSize &&
           scan_rules::Raw(c.ordinaryArchivesScanMode) == p.ordinaryArchivesScanMode &&
           scan_rules::Raw(c.installationPackagesScanMode) == p.installationPackagesScanMode &&
           scan_rules::Raw(c.officeArchivesScanMode) == p.officeArchivesScanMode &&
           Byte(c.scanEmailFormats) == p.scanEmailFormats &&
           Byte(c.scanPasswordProtectedFiles) == p.scanPasswordProtectedFiles &&
           Byte(s.timeLimits.enabled) == p.timeLimitsEnabled && s.timeLimits.maxTime.value == p.maxTime &&
           scan_rules::Raw(s.heuristicLevel) == p.heuristicLevel &&
           scan_rules::Raw(s.heuristicOnlyLevel) == p.heuristicLevel && Byte(s.useZenvik) == p.useZenvik &&
           Byte(s.useMorravel) == p.useMorravel;
}

// ---- The plain fields ----

// The scan action, the scope, the compound files and limits and the heuristic levels are code
// between the rows: presets, checks and words shared by several fields. The rows stand where
// today's read and apply meet those fields: the scan filter fails before the compound checks, the
// priorities after the heuristic check, and the unchanged-objects switch is written before the
// compound files, which look at it.
using ScanSettings = ObjectsScan::Settings;
constexpr FieldRows kRows{
    StoredByteRow{&ScanSettings::forceAdvancedDisinfection, &cScanSettings::m_bForceAdvancedDisinfection},
    EnumRow{&ScanSettings::scanFilter, &cScanSettings::m_nScanFilter, kScanFilterRules},
    SwitchRow{&ScanSettings::scanUnchangedObjects, &cScanSettings::m_bScanUnchanged},
};
constexpr FieldRows kTailRows{
    SwitchRow{&ScanSettings::useZenvik, &cScanSettings::m_bUseZenvik},
    SwitchRow{&ScanSettings::useMorravel, &cScanSettings::m_bUseMorravel},
    EnumRow{&ScanSettings::scanThreadPriority, &cScanSettings::m_nThreadPriority, kThreadPriorityRules},
    EnumRow{&ScanSettings::scanIoPriority, &cScanSettings::m_nIoPriority, kIoPriorityRules},
};

// ---- Reading ----

// An archive kind's mode; the second mode is looked up in the unchanged-objects record, which
// must then be present.
PolicyValue<CompoundFilesScanMode> ReadCompoundScanMode(const cScanSettings& scan, const void* kindSwitch, bool kindOn,
                                                        scan_rules::CompoundKind kind) {
    if (kindOn && scan.m_bScanUnchanged != 0) {
        ZUL_CHECK_AT(kSourceFile, kCompoundFlagsReadLine, scan_rules::CompoundFlagsOf(scan.m_compoundFlags) != nullptr);
    }
    return ReadFlagged(scan.object(), kindSwitch,
                       CompoundFilesScanMode{scan_rules::ReadCompoundMode(scan, kindOn, kind)});
}

PolicyValue<zul::types::vector_t<ObjectsScan::ScanObject>> ReadScanScope(const cScanSettings& scan) {
    PolicyValue<zul::types::vector_t<ObjectsScan::ScanObject>> out{};
    out.value.reserve(scan.m_vScanObjects.size());
    for (const cScanObjectRecord& record : scan.m_vScanObjects) {
        ObjectsScan::ScanObject element{};
        element.enabled = record.m_bEnabled != 0;
        element.type = static_cast<std::uint32_t>(
            ConvertEnum(kScanObjectTypeRules, static_cast<std::int32_t>(record.m_nObjType)));
        element.path = ToString16(record.m_strObjPath);
        element.recursive = record.m_bRecursive != 0;
        out.value.push_back(std::move(element));
    }
    TakeFlags(out, scan, scan.m_vScanObjects);
    return out;
}

// ---- Applying ----

void ApplyScanScope(cScanSettings& scan, const PolicyValue<zul::types::vector_t<ObjectsScan::ScanObject>>& in) {
    cVector<cScanObjectRecord> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (std::size_t i = 0; i < in.value.size(); ++i) {
        const ObjectsScan::ScanObject& object = in.value[i];
        cScanObjectRecord record = scan_tasks::NewScanObject();
        record.m_nObjType =
            static_cast<std::uint32_t>(ConvertEnum(kScanObjectTypeRules, ScanObjectType{object.type}));
        AssignText(record.m_strObjPath, object.path, record);
        record.m_bRecursive = ToWord(object.recursive);
        record.m_bEnabled = ToWord(object.enabled);
        record.m_bTypeFlag = ToWord(IsPredefinedObjectType(object.type));
        // The stored object at the same place, when it is the same object (type and path), keeps
        // the words the compatible object has no place for, and its switch words while they read
        // as the compatible switches (any word but 0 reads as on). The predefined mark follows
        // the type, which the compatible object carries.
        const cScanObjectRecord* same = i < scan.m_vScanObjects.size() &&
                                                scan.m_vScanObjects[i].m_nObjType == record.m_nObjType &&
                                                SameUnits(ToString16(scan.m_vScanObjects[i].m_strObjPath), object.path)
                                            ? &scan.m_vScanObjects[i]
                                            : nullptr;
        if (same) {
            record.m_bFollowLinks = same->m_bFollowLinks;
            record.m_bNoEnvExpand = same->m_bNoEnvExpand;
            record.m_nFurther = same->m_nFurther;
            if ((same->m_bRecursive != 0) == object.recursive) record.m_bRecursive = same->m_bRecursive;
            if ((same->m_bEnabled != 0) == object.enabled) record.m_bEnabled = same->m_bEnabled;
        }
        PushBack(built, record);
    }
    AssignList(scan.m_vScanObjects, built);
    SetFlags(scan, scan.m_vScanObjects, in);
}

// Whether the request applies the start-up scan task. Only a task request names a task: it
// carries the task's header, while a settings request (the console's) has a task context
// without a task, whose name cannot be asked; that scan is not the start-up scan.
bool IsStartupScanTask(ISettingsStorage& storage) {
    const ITaskContext* context = storage.GetTaskContext();
    if (context == nullptr || context->GetTaskHeader() == nullptr) return false;
    // Byte-wise: a name that differs in letter case is another task.
    return context->GetTaskProfileName().compare(kStartupTaskName) == 0;
}

}  // namespace

ObjectsScan::Settings ObjectsScanSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& scan =
        ReadProfileRecord<cScanSettings>(storage, kProfileName, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

    Settings out{};
    out.scanAction = ReadFlagged(
        scan, scan.m_bTryDisinfect,
        ObjectsScan::ScanAction{scan_rules::ReadScanAction(scan, scan_rules::ScanActionReading::TrySwitches, Gates())});
    out.scanScope = ReadScanScope(scan);
    ReadRows(kRows, RecordFields(scan), out);

    zul::detail::AssertWithGate(UnchangedObjectsGate(), scan_rules::CompoundFlagsOf(scan.m_compoundFlags) != nullptr,
                                "forUnchangedObjects");
    auto& compound = out.compoundFilesSettings;
    scan_rules::ReadLimit(scan, scan.m_sizeLimit, compound.sizeLimits.enabled, compound.sizeLimits.maxFileSize);
    compound.ordinaryArchivesScanMode = ReadCompoundScanMode(scan, &scan.m_bScanArchives, scan.m_bScanArchives != 0,
                                                             scan_rules::CompoundKind::Archives);
    compound.installationPackagesScanMode =
        ReadCompoundScanMode(scan, &scan.m_bScanInstallPackages, scan.m_bScanInstallPackages != 0,
                             scan_rules::CompoundKind::InstallationPackages);
    compound.officeArchivesScanMode = ReadCompoundScanMode(scan, &scan.m_bScanOffice, scan.m_bScanOffice != 0,
                                                           scan_rules::CompoundKind::OfficeFormats);
    scan_rules::ReadMailAndPasswordSwitches(scan, compound, Gates());
    scan_rules::ReadLimit(scan, scan.m_timeLimit, out.timeLimits.enabled, out.timeLimits.maxTime);

    // Only a switch of exactly 1 counts as on.
    scan_rules::ReadHeuristicLevels(scan, kHeuristicRules, kScriptHeuristicRules,
                                    scan_rules::HeuristicSwitch::ExactlyOne, Gates().heuristicLevels,
                                    scan_rules::kOnDemandHeuristicCheckText, out.heuristicLevel,
                                    out.heuristicOnlyLevel);
    ReadRows(kTailRows, RecordFields(scan), out);
    return out;
}

void ObjectsScanSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& scan = SettingsRecord<cScanSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, scan_rules::kOnDemandPresets, MatchesPreset),
                      in.scanFilter.mandatory, in.scanFilter.locked);
    scan_rules::WriteTrySwitches(scan, in.scanAction);
    ApplyScanScope(scan, in.scanScope);
    ApplyRows(kRows, in, RecordFieldsToWrite(scan));

    scan_rules::WriteCompoundFilesAndLimits(scan, in, PEX_RECORD_CHECK_HERE(kSourceFile, kCompoundFlagsApplyLine));

    scan_rules::WriteHeuristicLevels(scan, kHeuristicRules, kScriptHeuristicRules, in.heuristicLevel,
                                     in.heuristicOnlyLevel);
    ApplyRows(kTailRows, in, RecordFieldsToWrite(scan));

    // The start-up scan shares the kind and profile type; only its levels differ.
    if (IsStartupScanTask(storage)) {
        WriteProfileLevel(data, scan_rules::LevelOfPresets(in, kStartupPresets, MatchesPreset), in.scanFilter.mandatory,
                          in.scanFilter.locked);
    }
}

}  // namespace pex_settings_compatibility
