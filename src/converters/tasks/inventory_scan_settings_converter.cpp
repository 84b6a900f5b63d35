#include "converters/tasks/inventory_scan_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/tasks/scan_task_objects.h"
#include "product/tasks/scan_update_task_records.h"
#include "schema/gen/schema/tasks.h"
#include "zul/exceptions.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::InventoryScan::ScanObjectType,
                   "pex_settings_compatibility::InventoryScan::ScanObjectType");

namespace pex_settings_compatibility {

namespace {

using InventoryScan::ScanObjectType;
using ScanObjects = PolicyValue<zul::types::vector_t<InventoryScan::ScanObject>>;

constexpr char kSourceFile[] = "inventory_scan_settings_converter";
constexpr char kProfileName[] = "Inventory_Scan";
constexpr std::int32_t kReadCheckLine = 41;
constexpr std::int32_t kApplyCheckLine = 112;

constexpr ConversionRule<std::int32_t, ScanObjectType> kScanObjectTypeRules[] = {
    {0, ScanObjectType{0}}, {1, ScanObjectType{1}}, {12, ScanObjectType{2}}, {3, ScanObjectType{3}},
    {2, ScanObjectType{4}}, {8, ScanObjectType{5}}, {9, ScanObjectType{7}},  {10, ScanObjectType{6}},
};

ScanObjects ReadScanObjects(const cInventoryScanSettings& scan) {
    ScanObjects out{};
    out.value.reserve(scan.m_vScanObjects.size());
    for (const cScanObjectRecord& record : scan.m_vScanObjects) {
        InventoryScan::ScanObject element{};
        element.enabled = record.m_bEnabled != 0;
        element.type = static_cast<std::uint32_t>(
            ConvertEnum(kScanObjectTypeRules, static_cast<std::int32_t>(record.m_nObjType)));
        element.path = ToString16(record.m_strObjPath);
        element.recursive = record.m_bRecursive != 0;
        element.predefined = record.m_bTypeFlag != 0;
        out.value.push_back(std::move(element));
    }
    TakeFlags(out, scan, scan.m_vScanObjects);
    return out;
}

// A switch word: the stored one while the switch reads as it does (any word but 0 reads as on).
std::uint32_t KeptSwitch(bool value, const std::uint32_t* stored) {
    return stored && (*stored != 0) == value ? *stored : ToWord(value);
}

// The new list, built whole before the record is touched. An object that is the stored one at
// its place (same type and path) keeps the words the compatible object does not show (follow
// links, no environment expansion, the further word) and its switch words while they read
// unchanged; a new object starts from the defaults.
void BuildScanObjects(const ScanObjects& in, const cVector<cScanObjectRecord>& stored,
                      cVector<cScanObjectRecord>& built) {
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (std::size_t i = 0; i < in.value.size(); ++i) {
        const InventoryScan::ScanObject& object = in.value[i];
        cScanObjectRecord record = scan_tasks::NewScanObject();
        record.m_nObjType =
            static_cast<std::uint32_t>(ConvertEnum(kScanObjectTypeRules, ScanObjectType{object.type}));
        const cScanObjectRecord* same = i < stored.size() && stored[i].m_nObjType == record.m_nObjType &&
                                                SameUnits(ToString16(stored[i].m_strObjPath), object.path)
                                            ? &stored[i]
                                            : nullptr;
        if (same) {
            record.m_bFollowLinks = same->m_bFollowLinks;
            record.m_bNoEnvExpand = same->m_bNoEnvExpand;
            record.m_nFurther = same->m_nFurther;
        }
        record.m_bEnabled = KeptSwitch(object.enabled, same ? &same->m_bEnabled : nullptr);
        record.m_bRecursive = KeptSwitch(object.recursive, same ? &same->m_bRecursive : nullptr);
        record.m_bTypeFlag = KeptSwitch(object.predefined, same ? &same->m_bTypeFlag : nullptr);
        AssignText(record.m_strObjPath, object.path, record);
        PushBack(built, record);
    }
}

// The scan objects are code above the rows: a list whose elements keep stored words. Each limit
// pair is one field: the switch's flags stand for both words.
using ScanSettings = InventoryScan::Settings;
constexpr FieldRows kRows{
    SwitchRow{&ScanSettings::scanDll, &cInventoryScanSettings::m_bScanDll},
    SwitchRow{&ScanSettings::scanScripts, &cInventoryScanSettings::m_bScanScripts},
    SwitchRow{&ScanSettings::scanUnchanged, &cInventoryScanSettings::m_bScanUnchanged},
    LimitRow{&ScanSettings::useTimeLimit, &ScanSettings::timeLimit, &cInventoryScanSettings::m_timeLimit},
    StoredByteRow{&ScanSettings::scanArchived, &cInventoryScanSettings::m_bScanArchives},
    SwitchRow{&ScanSettings::scanSfx, &cInventoryScanSettings::m_bScanInstallPackages},
    LimitRow{&ScanSettings::useSizeLimit, &ScanSettings::sizeLimit, &cInventoryScanSettings::m_sizeLimit},
};

}  // namespace

InventoryScan::Settings InventoryScanSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& scan = SettingsRecord<cInventoryScanSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

    Settings out{};
    out.scanObjects = ReadScanObjects(scan);
    ReadRows(kRows, RecordFields(scan), out);
    return out;
}

void InventoryScanSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& scan = SettingsRecord<cInventoryScanSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    cVector<cScanObjectRecord> built;
    BuildScanObjects(in.scanObjects, scan.m_vScanObjects, built);
    AssignList(scan.m_vScanObjects, built);
    SetFlags(scan, scan.m_vScanObjects, in.scanObjects);

    ApplyRows(kRows, in, RecordFieldsToWrite(scan));
}

}  // namespace pex_settings_compatibility
