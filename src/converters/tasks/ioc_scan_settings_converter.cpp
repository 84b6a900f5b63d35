/*
 * Translates an IOC scan task between its record of bit words, texts and lists and the structure
 * of booleans and values that callers see. Tables pair booleans with bits, and ReadBits and
 * WriteBits walk the same tables in opposite directions, so an edit to a row changes both. The
 * indicator data travels apart: while the storage is available, a read fetches it from the IOC
 * data service, and an apply hands it over and stores the texts that come back. An apply checks
 * the record and the task context, then calls the service, and only then writes fields.
 */
#include "converters/tasks/ioc_scan_settings_converter.h"

#include <exception>
#include <new>
#include <typeinfo>

#include "converters/common/converter_toolkit.h"
#include "converters/tasks/ioc_data_service.h"
#include "converters/tasks/path_text_conversion.h"
#include "converters/tasks/schedule_time_conversion.h"
#include "product/tasks/response_task_records.h"
#include "schema/gen/schema/tasks.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

using Body = IocScanTask::Settings;
using Flag = PolicyValue<bool_t>;

constexpr char kSourceFile[] = "compatibility_layer/sources/lib/converters/ioc_scan_settings_converter";
constexpr char kProfile[] = "IocScanTask";
zul::detail::ReportGate g_readRecordGate;
zul::detail::ReportGate g_applyRecordGate;
zul::detail::ReportGate g_taskContextGate;
zul::detail::ReportGate g_actionGate;

// One boolean of a structure and the bit it stands for; a row without a field only clears its bit.
template <class S>
struct BitRow {
    std::uint32_t bit;
    Flag S::*field;
};

// The live bits. File, process, registry, port, URL history and email items have a second bit in
// the history table below, mapped to the same boolean.
constexpr BitRow<Body> kIocItemFlagTable[] = {
    {0x1, &Body::UseProcessItem},     {0x2, &Body::UseFileItem},          {0x4, &Body::UseRegistryItem},
    {0x8, &Body::UseVolumeItem},      {0x10, &Body::UseServiceItem},      {0x20, &Body::UseEventLogItem},
    {0x40, &Body::UseUserItem},       {0x80, &Body::UsePortItem},         {0x100, &Body::UseArpEntryItem},
    {0x200, &Body::UseSystemInfoItem}, {0x400, &Body::UseDnsEntryItem},   {0x1000, &Body::UseUrlHistoryItem},
    {0x20000, &Body::UseRouteItem},   {0x80000, &Body::UseEmailItem},
};

// In this order: with history on, 0x1000 and 0x80 end cleared after their live rows set them.
constexpr BitRow<Body> kHistoryItemFlagTable[] = {
    {0x800, &Body::UseHistoryNetworkItem}, {0x2000, &Body::UseFileItem},     {0x4000, &Body::UseProcessItem},
    {0x8000, &Body::UseRegistryItem},      {0x10000, &Body::UsePortItem},    {0x40000, &Body::UseUrlHistoryItem},
    {0x100000, &Body::UseEmailItem},       {0x1000, nullptr},                {0x80, nullptr},
};
// The union of the history rows that have a field. The two rows that only clear are left out,
// because 0x1000 and 0x80 are live bits and must not make a record read as historical. A history
// bit added to the table has to be added here too.
constexpr std::uint32_t kHistoryMask = 0x15e800;

using Process = IocScanTask::ProcessItem;
constexpr BitRow<Process> kProcessItemFlagTable[] = {
    {0x1, &Process::Sections}, {0x2, &Process::PEInfos}, {0x4, &Process::Imports}, {0x8, &Process::Exports}};

using File = IocScanTask::FileItem;
constexpr BitRow<File> kFileItemFlagTable[] = {
    {0x1, &File::Hashes},   {0x2, &File::Sections},   {0x4, &File::PEInfos}, {0x8, &File::Imports},
    {0x10, &File::Exports}, {0x20, &File::Resources}, {0x40, &File::Versions}};

using EventLog = IocScanTask::EventLogItem;
constexpr BitRow<EventLog> kEventLogItemFlagTable[] = {{0x1, &EventLog::UseDateTime}};

struct ActionRow {
    std::uint32_t action;
    std::uint32_t bit;
};
// Actions 2 and 3 cross over: action 2 is bit 0x4 and action 3 is bit 0x2. The row order is also
// the order in which a read lists the actions.
constexpr ActionRow kRemediationActionTable[] = {{1, 0x1}, {3, 0x2}, {2, 0x4}, {4, 0x8}};

// File areas; the custom-areas bit may be added to any of them.
constexpr std::uint32_t kAreaCriticalAreas = 1;
constexpr std::uint32_t kAreaAllDrives = 2;
constexpr std::uint32_t kAreaOnlySystemDrive = 3;
// A separate bit, while the areas above are plain numbers of which one is stored at a time: all
// drives with custom areas is 0x102.
constexpr std::uint32_t kAreaCustomAreas = 0x100;

// Written on every apply.
constexpr std::uint64_t kFixedFileValue = 200ull * 1024 * 1024;

// Assigns value alone, and leaves the field of a row without one untouched. Bits that no row names
// are ignored.
template <class S, std::size_t N>
void ReadBits(S& target, std::uint32_t bits, const BitRow<S> (&rows)[N]) {
    for (const BitRow<S>& row : rows)
        if (row.field) (target.*row.field).value = (bits & row.bit) != 0;
}

// Starts from the given word, so a second table can be laid over the result of the first. Rows
// apply in order and a later row can undo an earlier one.
template <class S, std::size_t N>
std::uint32_t WriteBits(std::uint32_t bits, const S& source, const BitRow<S> (&rows)[N]) {
    for (const BitRow<S>& row : rows) bits = WithBit(bits, row.bit, row.field != nullptr && (source.*row.field).value);
    return bits;
}

// The item booleans as a read shows the stored item bits: with history on, an item's history bit
// decides the boolean that its live bit set first.
void ReadItemBits(Body& out, std::uint32_t bits) {
    ReadBits(out, bits, kIocItemFlagTable);
    // History has no bit of its own: it reads as on when at least one history bit is set. This
    // must be settled before the history rows run, since they overwrite booleans. For 0x802, the
    // file item is first true through 0x2, then false because 0x2000 is clear.
    out.HistoricalScan.UseHistoricalScan.value = (bits & kHistoryMask) != 0;
    if (out.HistoricalScan.UseHistoricalScan.value) {
        ReadBits(out, bits, kHistoryItemFlagTable);
    } else {
        // This item has no live row, so the first pass did not assign it.
        out.UseHistoryNetworkItem.value = false;
    }
}

template <std::size_t N>
bool SameBooleans(const Body& a, const Body& b, const BitRow<Body> (&rows)[N]) {
    for (const BitRow<Body>& row : rows)
        if (row.field && (a.*row.field).value != (b.*row.field).value) return false;
    return true;
}

// The item bits to store. A stored word that the booleans cannot show (an item's live bit set
// beside its cleared history bit) is kept as it was while every boolean that maps to it reads
// as the stored word shows it; otherwise the word is written from the booleans.
std::uint32_t ItemBitsToStore(const Body& in, std::uint32_t stored) {
    // Decodes the stored word exactly as a read would, to compare the input with what the caller
    // was shown. An unchanged 0x802 is returned whole, though writing it from the booleans would
    // give 0x800 and lose the live file bit.
    Body shown{};
    ReadItemBits(shown, stored);
    if (SameBooleans(in, shown, kIocItemFlagTable) && SameBooleans(in, shown, kHistoryItemFlagTable) &&
        in.HistoricalScan.UseHistoricalScan.value == shown.HistoricalScan.UseHistoricalScan.value)
        return stored;
    // A rewrite starts from zero, so stored bits without a row are dropped. With history on, a
    // port item gives 0x80, then 0x10080, and ends as 0x10000; a file item keeps both bits,
    // 0x2002.
    std::uint32_t items = WriteBits(0, in, kIocItemFlagTable);
    if (in.HistoricalScan.UseHistoricalScan.value) items = WriteBits(items, in, kHistoryItemFlagTable);
    return items;
}

// The task header's texts are UTF-8; one that does not convert leaves the converter.
zul::string16_t TaskText(const zul::string8_t& text) {
    zul::string16_t out;
    const zul::result_t rc = response_task::ConvertUtf8ToUtf16(text.data(), text.size(), out);
    // Tested before the general failure, so that lack of memory is not reported as a text that
    // does not convert.
    if (rc == zul::eOutOfMemory) throw std::bad_alloc();
    if (zul::Failed(rc)) throw std::bad_cast();
    return out;
}

}  // namespace

// Does not pass a conversion failure on: a time that cannot be represented becomes 1970-01-01 with
// valid false, and the caller decides what that means.
UnixTimeResult FromUnixTimeOrEpoch(std::uint64_t seconds) {
    UnixTimeResult out{};
    try {
        // The cast undoes the unsigned form that a read gives to times before 1970:
        // 0xffffffffffffffff is -1, one second before the epoch.
        zul::datetime::FromUnixTime(out.datetime, static_cast<std::int64_t>(seconds));
        out.valid = true;
    } catch (const std::exception&) {
        zul::datetime::FromUnixTime(out.datetime, 0);
        out.valid = false;
    }
    return out;
}

IocScanTask::Settings IocScanSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfile& profile = reader[zul::string8_t(kProfile)];
    const auto* record = tessel::RecordCast<ProductIocScanTask>(
        static_cast<const zul::SerializableObject*>(profile.m_data.settings()));
    if (!record) throw zul::detail::CheckFailed(g_readRecordGate, kSourceFile, 0);
    const ProductIocScanTask& r = *record;
    // The service is asked by the name that the profile itself carries, not by the constant used
    // for the lookup.
    const zul::string16_t profileName = ToString16(profile.m_base.m_name);

    Settings out{};
    if (storage.IsAvailable()) out.IocData.value = GetIocData(GetServiceLocator(), profileName);

    ReadItemBits(out, r.m_itemBits);
    out.HistoricalScan.ScanningDepth.value = static_cast<std::int64_t>(r.m_scanningDepth);

    ReadBits(out.ProcessItem, r.m_processDetailBits, kProcessItemFlagTable);
    out.ProcessItem.Hint.value = r.m_processHint;
    // The record has no switch for a hint or an exclusion list; a non-empty value is what reads as
    // on. A switch applied as on with an empty value therefore reads back as off.
    out.ProcessItem.UseHint.value = !r.m_processHint.empty();

    File& file = out.FileItem;
    ReadBits(file, r.m_fileDetailBits, kFileItemFlagTable);
    file.Excludes.value = r.m_fileExcludes;
    file.UseExcludes.value = !r.m_fileExcludes.empty();
    file.Hint.value = r.m_fileHint;
    file.UseHint.value = !r.m_fileHint.empty();
    // The custom bit is masked off before comparing, so 0x102 gives 2 and still reads as all
    // drives. At most one of the three area booleans comes out true.
    const std::uint32_t area = r.m_fileArea & ~kAreaCustomAreas;
    file.ScanCriticalAreas.value = area == kAreaCriticalAreas;
    file.ScanAllDrives.value = area == kAreaAllDrives;
    file.OnlySystemDrive.value = area == kAreaOnlySystemDrive;
    file.ScanCustomAreas.value = (r.m_fileArea & kAreaCustomAreas) != 0;
    file.CustomAreas.value = r.m_customAreas;

    out.RegistryItem.PredefinedKeyPaths.value = r.m_registryKeyPaths;

    ReadBits(out.EventLogItem, r.m_eventLogBits, kEventLogItemFlagTable);
    out.EventLogItem.Channels.value = r.m_eventLogChannels;
    // Before 1970 the seconds are negative; the unsigned field holds their two's complement.
    out.EventLogItem.DateTime.value = static_cast<std::uint64_t>(schedule_time::ToUnixTime(r.m_eventLogDate));

    // The list comes out in table order, not in the order it was applied: actions 2 and 3 are
    // stored as 0x6 and read back as 3, 2.
    for (const ActionRow& row : kRemediationActionTable) {
        if (r.m_remediationBits & row.bit)
            out.Remediation.Actions.value.push_back(static_cast<IocScanTask::IocScannerActions>(row.action));
    }
    out.Remediation.UseActions.value = !out.Remediation.Actions.value.empty();

    out.AutoGenerated.value = r.m_autoGenerated != 0;
    return out;
}

void IocScanSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfile& profile = storage[zul::string8_t(kProfile)];
    auto* record = tessel::RecordCast<ProductIocScanTask>(profile.m_data.settings());
    if (!record) throw zul::detail::CheckFailed(g_applyRecordGate, kSourceFile, 0);
    ProductIocScanTask& r = *record;
    // Checked before the service call, so a missing context fails the apply while both the
    // service's data and the record are unchanged.
    ITaskContext* context = storage.GetTaskContext();
    if (!context) throw zul::detail::CheckFailed(g_taskContextGate, kSourceFile, 0);
    const Task::Header* header = context->GetTaskHeader();
    const zul::string16_t profileName = ToString16(profile.m_base.m_name);

    // The service first: when it fails, nothing of the record has changed.
    zul::types::vector_t<zul::string16_t> iocTexts;
    if (storage.IsAvailable()) iocTexts = PutIocData(GetServiceLocator(), profileName, in.IocData.value);

    // Needs the old word as input, unlike the detail words below, which are rebuilt from zero.
    r.m_itemBits = ItemBitsToStore(in, r.m_itemBits);
    r.m_scanningDepth = static_cast<std::uint64_t>(in.HistoricalScan.ScanningDepth.value);

    r.m_processDetailBits = WriteBits(0, in.ProcessItem, kProcessItemFlagTable);
    // With its switch off the text is dropped, since a text left in the record would read back as
    // switched on.
    r.m_processHint = in.ProcessItem.UseHint.value ? in.ProcessItem.Hint.value : zul::string16_t();

    const File& file = in.FileItem;
    r.m_fileDetailBits = WriteBits(0, file, kFileItemFlagTable);
    r.m_fileExcludes = file.UseExcludes.value ? file.Excludes.value : zul::types::vector_t<zul::string16_t>();
    r.m_fileHint = file.UseHint.value ? file.Hint.value : zul::string16_t();
    std::uint32_t area = 0;
    // The first match wins when several are set: the system drive, then critical areas, then all
    // drives. None set stores 0, which reads back as all three false.
    if (file.OnlySystemDrive.value) {
        area = kAreaOnlySystemDrive;
    } else if (file.ScanCriticalAreas.value) {
        area = kAreaCriticalAreas;
    } else if (file.ScanAllDrives.value) {
        area = kAreaAllDrives;
    }
    if (file.ScanCustomAreas.value) area |= kAreaCustomAreas;
    r.m_fileArea = area;
    // The paths are kept only together with their bit; switching custom areas off clears the
    // stored list.
    r.m_customAreas = file.ScanCustomAreas.value ? file.CustomAreas.value : zul::types::vector_t<zul::string16_t>();
    r.m_fixedFileValue = kFixedFileValue;

    const auto& keys = in.RegistryItem.PredefinedKeyPaths.value;
    // Derived from the list on each apply, so the marker and the list stay in agreement.
    r.m_registryEmptyList = keys.empty() ? 1 : 0;
    r.m_registryKeyPaths = keys;

    const EventLog& log = in.EventLogItem;
    r.m_eventLogChannels = log.Channels.value;
    const UnixTimeResult date = FromUnixTimeOrEpoch(log.DateTime.value);
    r.m_eventLogDate = date.datetime.value();
    // For a time that did not convert the date switch is cleared too, so the epoch put in its
    // place is not used as a filter date.
    r.m_eventLogBits = date.valid ? WriteBits(0, log, kEventLogItemFlagTable) : 0;

    // With the switch off the word stays 0 whatever the list holds. A repeated action sets the
    // same bit again and changes nothing.
    std::uint32_t remediation = 0;
    if (in.Remediation.UseActions.value) {
        for (const IocScanTask::IocScannerActions action : in.Remediation.Actions.value) {
            bool known = false;
            for (const ActionRow& row : kRemediationActionTable) {
                if (row.action == static_cast<std::uint32_t>(action)) {
                    remediation |= row.bit;
                    known = true;
                }
            }
            // An action without a row sets no bit and fails this assertion.
            zul::detail::AssertWithGate(g_actionGate, known, "false");
        }
    }
    r.m_remediationBits = remediation;

    r.m_autoGenerated = static_cast<std::uint8_t>(in.AutoGenerated.value);
    r.m_iocTexts = std::move(iocTexts);
    // Without a task header the stored text stays as it was.
    if (header) r.m_taskText = TaskText(header->tag);
}

}  // namespace pex_settings_compatibility
