#include "converters/tasks/inventory_scan_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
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
        AssignText(record.m_strObjPath, object.path);
        PushBack(built, record);
    }
}

void WriteLimit(cInventoryScanSettings& scan, ::product::limit_pair& field, const PolicyValue<bool_t>& enabled,
                std::int32_t value) {
    // The pair is one field: the switch's flags stand for both words.
    field = {ToWord(enabled.value), static_cast<std::uint32_t>(value)};
    SetFlags(scan, field, enabled);
}

}  // namespace

InventoryScan::Settings InventoryScanSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& scan = SettingsRecord<cInventoryScanSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

    Settings out{};
    out.scanObjects = ReadScanObjects(scan);
    out.scanDll = ReadFlagged(scan, scan.m_bScanDll, scan.m_bScanDll != 0);
    out.scanScripts = ReadFlagged(scan, scan.m_bScanScripts, scan.m_bScanScripts != 0);
    out.scanUnchanged = ReadFlagged(scan, scan.m_bScanUnchanged, scan.m_bScanUnchanged != 0);
    out.useTimeLimit = ReadFlagged(scan, scan.m_timeLimit, scan.m_timeLimit[product::kLimitSwitch] != 0);
    out.timeLimit =
        ReadFlagged(scan, scan.m_timeLimit, static_cast<std::int32_t>(scan.m_timeLimit[product::kLimitValue]));
    out.scanArchived = ReadFlagged(scan, scan.m_bScanArchives, bool_t::FromByte(scan.m_bScanArchives));
    out.scanSfx = ReadFlagged(scan, scan.m_bScanInstallPackages, scan.m_bScanInstallPackages != 0);
    out.useSizeLimit = ReadFlagged(scan, scan.m_sizeLimit, scan.m_sizeLimit[product::kLimitSwitch] != 0);
    out.sizeLimit =
        ReadFlagged(scan, scan.m_sizeLimit, static_cast<std::int32_t>(scan.m_sizeLimit[product::kLimitValue]));
    return out;
}

void InventoryScanSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& scan = SettingsRecord<cInventoryScanSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    cVector<cScanObjectRecord> built;
    BuildScanObjects(in.scanObjects, scan.m_vScanObjects, built);
    AssignList(scan.m_vScanObjects, built);
    SetFlags(scan, scan.m_vScanObjects, in.scanObjects);

    WriteField(scan, scan.m_bScanDll, ToWord(in.scanDll.value), in.scanDll);
    WriteField(scan, scan.m_bScanScripts, ToWord(in.scanScripts.value), in.scanScripts);
    WriteField(scan, scan.m_bScanUnchanged, ToWord(in.scanUnchanged.value), in.scanUnchanged);
    WriteLimit(scan, scan.m_timeLimit, in.useTimeLimit, in.timeLimit.value);
    WriteField(scan, scan.m_bScanArchives, in.scanArchived.value.Byte(), in.scanArchived);
    WriteField(scan, scan.m_bScanInstallPackages, ToWord(in.scanSfx.value), in.scanSfx);
    WriteLimit(scan, scan.m_sizeLimit, in.useSizeLimit, in.sizeLimit.value);
}

}  // namespace pex_settings_compatibility
