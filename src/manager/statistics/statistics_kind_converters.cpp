/*
 * Copies fields between the framework's record of a statistics kind and its layer structure.
 * Towards the layer, a converter usually views the record through RecordOf, fills a local
 * structure and passes it to Hold with the kind's serid; the way back gets both sides from
 * CheckPair with the same serid and writes into the existing record. The field numbers differ
 * between the sides, so the assignments are themselves the mapping, and where a kind has both
 * directions they must stay in step.
 */
#include "manager/statistics/statistics_kind_converters.h"

#include <array>
#include <utility>

#include "bridge/tessel/types.h"
#include "bridge/tessel_result.h"
#include "manager/statistics/statistics_header.h"
#include "manager/statistics/statistics_kind_support.h"
#include "meta/meta_info.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/result.h"
#include "zul/std_exceptions.h"
#include "zul/text/base64.h"

namespace pex_settings_compatibility::statistics::kinds {
namespace {

using support::CheckPair;
using support::Hold;
using support::RecordOf;
using support::ToString16;
using support::ToStringObj;

namespace layer = statistics_layer;
namespace serid = statistics_layer::serid;

zul::string8_t Base64(const zul::blob_t& bytes) {
    return bytes.empty() ? zul::string8_t() : zul::text::Base64Encode(bytes.data(), bytes.data() + bytes.size());
}

// Turns a digest and its flag into a blob whose length tells whether the digest is there: flag 0
// gives an empty blob, any other flag all N bytes, even if they are all zero.
template <std::size_t N>
zul::blob_t DigestIf(const std::array<std::uint8_t, N>& digest, std::uint8_t present) {
    zul::blob_t out;
    if (present != 0) {
        out.reserve(N);
        for (std::uint8_t b : digest) out.push_back(b);
    }
    return out;
}

// An enumeration rule: rows of {record value, layer value}; a value in no row is reported once at
// the rule's place and gives the rule's default.
struct ValueRow {
    std::uint32_t record;
    std::uint32_t layer;
};
// Returns the first matching row, so a record value should stand in one row only. The fallback
// lets the conversion go on: an unknown value costs one field, not the whole result.
template <std::size_t N>
std::uint32_t MapValue(const ValueRow (&rows)[N], std::uint32_t value, std::uint32_t fallback,
                       zul::detail::ReportGate& gate) {
    for (const ValueRow& row : rows)
        if (row.record == value) return row.layer;
    ZUL_ASSERT_SHARED(gate, false, "false");
    return fallback;
}

ZUL_SHARED_GATE(FdeDiskStateGate)
ZUL_SHARED_GATE(FdeDiskStatusGate)
ZUL_SHARED_GATE(FdeDeviceStateGate)
ZUL_SHARED_GATE(FleStateGate)

constexpr ValueRow kFdeDiskStateRule[] = {{0, 1}, {1, 2}};
// 0 and 7 give 0 without a report; 1, 2 and values above 7 also give 0, but through the caller's
// fallback and with a report. Status 5, for example, gives 3.
constexpr ValueRow kFdeDiskStatusRule[] = {{3, 1}, {4, 2}, {5, 3}, {6, 4}, {0, 0}, {7, 0}};
// The rows look like a plain copy, but the caller passes 1 as the fallback, so an unlisted value
// such as 5 becomes 1.
constexpr ValueRow kFdeDeviceStateRule[] = {{0, 0}, {1, 1}};
// Not in step with the record's numbers: 1 becomes 2 and 2 becomes 4, while 0 and 3 stay the same.
constexpr ValueRow kFleStateRule[] = {{0, 0}, {1, 2}, {2, 4}, {3, 3}};

// ---- scan ----

template <class Record>
layer::ScanStatistics ScanToLayer(const Record& r) {
    // Shared by the three scan records, which therefore need members of these names; a change here
    // affects them all. The layer's values are gathered from scattered members: value36 comes from
    // m_value56 and value44 from m_value92.
    layer::ScanStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value32;
    s.value28 = r.m_value36;
    s.value32 = r.m_value40;
    s.value36 = r.m_value56;
    s.value40 = r.m_value64;
    s.value44 = r.m_value92;
    s.value48 = r.m_value108;
    s.text56 = ToString16(r.m_text128);
    return s;
}

// The serid is a separate argument because the scan kinds share one layer structure, whose type
// alone does not tell them apart.
template <class Record>
zul::anydescrptr_t ScanKindToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from,
                                   std::uint32_t serid) {
    const Record& r = RecordOf<Record>(from);
    return Hold(sl, allocator, serid, ScanToLayer(r));
}

}  // namespace

zul::anydescrptr_t OdsToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from) {
    return ScanKindToLayer<cOdsStatistics>(sl, allocator, from, serid::kOds);
}
zul::anydescrptr_t OasToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from) {
    return ScanKindToLayer<cOasStatistics>(sl, allocator, from, serid::kOas);
}
zul::anydescrptr_t InventoryToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from) {
    return ScanKindToLayer<cInventoryStatistics>(sl, allocator, from, serid::kInventory);
}

void OasToTessel(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] = CheckPair<layer::ScanStatistics, cOasStatistics>(from, to, serid::kOas);
    // Converted while the record is still untouched, so a failure here changes nothing. The
    // finished text is moved in last.
    cStringObj text = ToStringObj(s->text56);
    HeaderToTessel(s->header, r->m_header);
    r->m_value32 = s->value24;
    r->m_value36 = s->value28;
    r->m_value40 = s->value32;
    r->m_value56 = s->value36;
    r->m_value64 = s->value40;
    r->m_value92 = s->value44;
    r->m_value108 = s->value48;
    r->m_text128 = std::move(text);
}

// ---- updater ----

zul::anydescrptr_t UpdaterToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from) {
    const auto& r = RecordOf<cUpdaterStatistics>(from);
    layer::UpdaterStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value44;
    s.value28 = r.m_value48;
    s.text32 = r.m_text56;
    s.text80 = r.m_text104;
    return Hold(sl, allocator, serid::kUpdater, s);
}

void UpdaterToTessel(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] = CheckPair<layer::UpdaterStatistics, cUpdaterStatistics>(from, to, serid::kUpdater);
    // Copied first because copying can run out of memory; the record then takes the copies by
    // move, after HeaderToTessel, and the layer structure keeps its own texts.
    zul::string16_t text56 = s->text32;
    zul::string16_t text104 = s->text80;
    HeaderToTessel(s->header, r->m_header);
    r->m_value44 = s->value24;
    r->m_value48 = s->value28;
    r->m_text56 = std::move(text56);
    r->m_text104 = std::move(text104);
}

// ---- header with a few values ----

zul::anydescrptr_t IntegrityCheckToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                         const cTaskStatistics& from) {
    const auto& r = RecordOf<cIntegrityCheckStatistics>(from);
    layer::TwoValueStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value32;
    s.value28 = r.m_value36;
    return Hold(sl, allocator, serid::kIntegrityCheck, s);
}

void IntegrityCheckToTessel(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] =
        CheckPair<layer::TwoValueStatistics, cIntegrityCheckStatistics>(from, to, serid::kIntegrityCheck);
    HeaderToTessel(s->header, r->m_header);
    r->m_value32 = s->value24;
    r->m_value36 = s->value28;
}

zul::anydescrptr_t DeleteFileToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                     const cTaskStatistics& from) {
    const auto& r = RecordOf<cDeleteFileStatistics>(from);
    layer::TwoValueStatistics s;
    s.header = HeaderToLayer(r.m_header);
    // The structure is shared with the integrity check, but this kind fills one value; value28
    // stays at the structure's default.
    s.value24 = r.m_value32;
    return Hold(sl, allocator, serid::kDeleteFile, s);
}

zul::anydescrptr_t LogInspectorToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                       const cTaskStatistics& from) {
    const auto& r = RecordOf<cLogInspectorStatistics>(from);
    layer::LogInspectorStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value32;
    s.value32 = r.m_value40;
    return Hold(sl, allocator, serid::kLogInspector, s);
}

void LogInspectorToTessel(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] =
        CheckPair<layer::LogInspectorStatistics, cLogInspectorStatistics>(from, to, serid::kLogInspector);
    HeaderToTessel(s->header, r->m_header);
    r->m_value32 = s->value24;
    r->m_value40 = s->value32;
}

zul::anydescrptr_t IdsToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from) {
    const auto& r = RecordOf<cIdsStatistics>(from);
    layer::IdsStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value32;
    s.present28 = r.m_present48;
    // Without the flag the number has no meaning: value32 keeps its default even if m_value40
    // holds something, say 7.
    if (r.m_present48 != 0) s.value32 = r.m_value40;
    return Hold(sl, allocator, serid::kIds, s);
}

void IdsToTessel(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] = CheckPair<layer::IdsStatistics, cIdsStatistics>(from, to, serid::kIds);
    HeaderToTessel(s->header, r->m_header);
    r->m_value32 = s->value24;
    // A value that is not present leaves the record's optional value as it is.
    if (s->present28 != 0) {
        r->m_value40 = s->value32;
        // Any nonzero flag is stored as 1, so a present28 of 2 comes back from IdsToLayer as 1.
        r->m_present48 = 1;
    }
}

zul::anydescrptr_t DeviceControlToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                        const cTaskStatistics& from) {
    const auto& r = RecordOf<cDeviceControlStatistics>(from);
    layer::FourValueStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value32;
    s.value28 = r.m_value36;
    s.value32 = r.m_value40;
    s.value36 = r.m_value56;
    return Hold(sl, allocator, serid::kDeviceControl, s);
}

void DeviceControlToTessel(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] =
        CheckPair<layer::FourValueStatistics, cDeviceControlStatistics>(from, to, serid::kDeviceControl);
    HeaderToTessel(s->header, r->m_header);
    r->m_value32 = s->value24;
    r->m_value36 = s->value28;
    r->m_value40 = s->value32;
    // This member and m_value64 have no source in the layer structure, so whatever the record held
    // there is replaced by 0. DeviceControlToLayer does not read them either.
    r->m_value48 = 0;
    r->m_value56 = s->value36;
    r->m_value64 = 0;
}

zul::anydescrptr_t AppControlToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                     const cTaskStatistics& from) {
    const auto& r = RecordOf<cAppControlStatistics>(from);
    layer::FourValueStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value32;
    s.value28 = r.m_value48;
    s.value32 = r.m_value64;
    s.value36 = r.m_value80;
    return Hold(sl, allocator, serid::kAppControl, s);
}

void AppControlToTessel(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] = CheckPair<layer::FourValueStatistics, cAppControlStatistics>(from, to, serid::kAppControl);
    HeaderToTessel(s->header, r->m_header);
    r->m_value32 = s->value24;
    // Each value is followed by a member that the layer does not carry; these four, 40, 56, 72 and
    // 88, are set to 0 so that no old number stays beside a new value.
    r->m_value40 = 0;
    r->m_value48 = s->value28;
    r->m_value56 = 0;
    r->m_value64 = s->value32;
    r->m_value72 = 0;
    r->m_value80 = s->value36;
    r->m_value88 = 0;
}

// ---- one direction only ----

zul::anydescrptr_t ModifyInstallationToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                             const cTaskStatistics& from) {
    const auto& r = RecordOf<cModifyInstallationStatistics>(from);
    layer::ModifyInstallationStatistics s;
    // No header is converted, as this structure does not begin with one; CarriesHeader in
    // statistics_convert.cpp lists its serid for that reason.
    s.text24 = ToString16(r.m_text32);
    return Hold(sl, allocator, serid::kModifyInstallation, s);
}

zul::anydescrptr_t RunProgramToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                     const cTaskStatistics& from) {
    const auto& r = RecordOf<cRunProgramStatistics>(from);
    layer::RunProgramStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.value24 = r.m_value32;
    s.text32 = r.m_text40;
    s.text80 = r.m_text88;
    s.value128 = r.m_value136;
    s.value129 = r.m_value137;
    // Raw bytes travel as Base64 text: the bytes 01 02 03, for instance, become AQID, and an empty
    // blob becomes an empty text.
    s.base64Text136 = Base64(r.m_bytes144);
    s.base64Text184 = Base64(r.m_bytes176);
    return Hold(sl, allocator, serid::kRunProgram, s);
}

zul::anydescrptr_t QuarantineFileToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                         const cTaskStatistics& from) {
    const auto& r = RecordOf<cQuarantineFileStatistics>(from);
    layer::QuarantineFileStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.files.reserve(r.m_files.size());
    for (const auto& entry : r.m_files) {
        layer::QuarantineFileEntry& out = s.files.emplace_back();
        out.text0 = entry.text0;
        out.md5 = DigestIf(entry.md5, entry.hasMd5);
        out.sha256 = DigestIf(entry.sha256, entry.hasSha256);
        out.value112 = entry.value104;
        out.value120 = entry.value112;
    }
    return Hold(sl, allocator, serid::kQuarantineFile, s);
}

zul::anydescrptr_t FdeToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from) {
    const auto& r = RecordOf<cFdeStatistics>(from);
    layer::FdeStatistics s;
    for (std::uint32_t i = 0; i < r.m_disks.size(); ++i) {
        const cFdeDiskStatisticsEntry* entry = r.m_disks.at(i);
        if (entry == nullptr) continue;
        // Taken by reference, as an entry added to a copy would be lost. Disks with m_value48
        // equal to 1 go to disks32, the others to disks0, and order is kept only within a list:
        // values 1, 0, 1 put the first and third disk in disks32 and the second in disks0.
        auto& list = entry->m_value48 == 1 ? s.disks32 : s.disks0;
        // This reference must not outlive the current turn of the loop: nothing is reserved for
        // the two lists, so a later emplace_back can move their entries.
        layer::FdeDiskEntry& out = list.emplace_back();
        out.text0 = ToString16(entry->m_text16);
        out.text48 = ToString16(entry->m_text32);
        // The sources are crossed: value96 comes from m_value60 and value100 from m_value56. The
        // fallback 0 is a result of no row in the state rule, so it marks an unknown state.
        out.value96 = MapValue(kFdeDiskStateRule, entry->m_value60, 0, FdeDiskStateGate());
        out.value100 = MapValue(kFdeDiskStatusRule, entry->m_value56, 0, FdeDiskStatusGate());
        out.value104 = entry->m_value64;
    }
    for (std::uint32_t i = 0; i < r.m_devices.size(); ++i) {
        const cFdeDeviceStatisticsEntry* entry = r.m_devices.at(i);
        if (entry == nullptr) continue;
        layer::FdeDeviceEntry& out = s.devices64.emplace_back();
        out.text0 = ToString16(entry->m_text48);
        // Only the first two characters.
        const std::uint32_t kept = entry->m_text16.length() < 2 ? entry->m_text16.length() : 2;
        // A shorter text is kept whole, so the end pointer stays within it: "abcd" gives "ab", "a"
        // gives "a", and an empty text stays empty.
        out.text48 = zul::string16_t(entry->m_text16.c_str(), entry->m_text16.c_str() + kept);
        out.text96 = ToString16(entry->m_text32);
        out.value144 = MapValue(kFdeDeviceStateRule, entry->m_value64, 1, FdeDeviceStateGate());
        out.value148 = entry->m_value68;
    }
    return Hold(sl, allocator, serid::kFde, s);
}

zul::anydescrptr_t FleToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator, const cTaskStatistics& from) {
    const auto& r = RecordOf<cFleStatistics>(from);
    layer::FleStatistics s;
    s.files0.reserve(r.m_files.size());
    for (std::uint32_t i = 0; i < r.m_files.size(); ++i) {
        const cFleStatisticsEntry* entry = r.m_files.at(i);
        if (entry == nullptr) continue;
        layer::FleEntry& out = s.files0.emplace_back();
        out.text0 = ToString16(entry->m_text16);
        out.text48 = ToString16(entry->m_text32);
        out.value96 = MapValue(kFleStateRule, entry->m_value48, 0, FleStateGate());
        out.value100 = entry->m_value52;
        // The date is dropped: 90000 seconds are one day and 3600 seconds, which gives 36000000000
        // units of 100 nanoseconds. A moment that the calendar cannot hold throws and so ends the
        // conversion of the whole list, unlike an unknown state, which MapValue replaces.
        out.timeOfDay104 = SecondsToTimeOfDay(entry->m_seconds56);
        out.timeOfDay112 = SecondsToTimeOfDay(entry->m_seconds64);
        out.value120 = entry->m_value72;
        out.value124 = entry->m_value76;
    }
    return Hold(sl, allocator, serid::kFle, s);
}

zul::anydescrptr_t HeaderOnlyToLayer(zul::IServiceLocator* sl, zul::IAllocator* allocator,
                                     const cTaskStatistics& from) {
    // Takes the record itself as the header, without a RecordOf view, so it suits a type that has
    // no converter. The result gets the serid kHeaderOnly, not the record's own type id.
    return Hold(sl, allocator, serid::kHeaderOnly, HeaderToLayer(from));
}

}  // namespace pex_settings_compatibility::statistics::kinds
