/*
 * Moves HIPS settings between the product record and the compatible settings, and copies a record
 * into its product profile. Reading takes containers already built as rows and derives the options
 * from the record's flag word, mode words and group ids; writing packs the options back through
 * byte offsets, together with mandatory and locked flags. Both directions translate groups through
 * a map from id to row and fall back to the same restricted group. Notify-only operation is spread
 * over the flag word and two mode words, so writing it takes both WriteHipsOptions and
 * WriteNotifyOnlyModes.
 */
#include "converters/hips/hips_converter_steps.h"

#include <string>

#include "bridge/tessel/string.h"
#include "bridge/tessel_result.h"
#include "converters/common/converter_toolkit.h"
#include "converters/hips/hips_profiles.h"
#include "converters/hips/hips_sources.h"
#include "schema/gen/schema/hips.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

// Byte offsets of the option fields in the HIPS settings record (asserted by its definition).
inline constexpr std::uint32_t kModeAOffset = 368;
inline constexpr std::uint32_t kModeBOffset = 376;
inline constexpr std::uint32_t kDeleteMinutesOffset = 396;
inline constexpr std::uint32_t kFlagsOffset = 400;
inline constexpr std::uint32_t kMoveGroupOffset = 408;
inline constexpr std::uint32_t kDefaultGroupOffset = 416;

// Option bits of m_qwFlags.
inline constexpr std::uint64_t kNoCloudRuleUpdates = 0x110;
inline constexpr std::uint64_t kSignedNotTrusted = 0x20;
inline constexpr std::uint64_t kWrittenByApply = 0x40;
inline constexpr std::uint64_t kKeepRulesOfAppsNotStarted = 0x80;
inline constexpr std::uint64_t kNotifyOnly = 0x800;
// The union of the five masks above: 0x110 | 0x20 | 0x40 | 0x80 | 0x800 = 0x9F0. WriteHipsOptions
// clears these bits before it sets the new ones, so a mask left out here could not be switched off
// by a write.
inline constexpr std::uint64_t kOptionBits = 0x9F0;
inline constexpr std::uint32_t kModeNotifyOnly = 0;
inline constexpr std::uint32_t kModeActive = 2;

inline constexpr std::int32_t kGroupLookupLine = 0;
inline constexpr std::int32_t kCopyToProductLine = 2543;
inline constexpr std::int32_t kProductRecordLine = 0;
ZUL_SHARED_GATE(GroupLookupGate)
ZUL_SHARED_GATE(CopyToProductGate)
ZUL_SHARED_GATE(ProductRecordGate)
ZUL_SHARED_GATE(GroupResolutionGate)

void TraceRecordPart(zul::ITracer* tracer, std::uint32_t level, const char* title, const std::string& step,
                     const std::string& dump) {
    if (!zul::IsTraceLevelEnabled(tracer, level)) return;
    std::string text = "hips_cnv\t";
    text += title;
    text += step;
    text += "...\n";
    text += dump;
    zul::TraceRecord record;
    // Declared after the record it writes to, so the stream is destroyed first.
    zul::trace_stream_t stream(zul::BeginTraceRecord(&record, tracer, level));
    stream << text.c_str();
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

PolicyFlags FlagsOf(const auto& value) { return PolicyFlags{value.mandatory != 0, value.locked != 0}; }

const CHipsApplication* RestrictedLowGroup(CHipsSettings& record) {
    return FindGroupByName(record.m_applicationRoot, ph::kRestrictedLowGroupName);
}

}  // namespace

HipsTraceLevels HipsTraceLevels::AllDetail() {
    return {zul::trace_level::kDetail, zul::trace_level::kDetail, zul::trace_level::kDetail};
}

HipsTraceLevels HipsTraceLevels::TreesAtCall() {
    return {zul::trace_level::kCall, zul::trace_level::kCall, zul::trace_level::kDetail};
}

void TraceHipsTreesAndRules(zul::ITracer* tracer, CHipsSettings& record, std::u16string_view step,
                            HipsTraceLevels levels) {
    const std::string stepText = Narrow(step);
    // A dump is built only for a record the tracer takes.
    if (zul::IsTraceLevelEnabled(tracer, levels.resources)) {
        std::string dump;
        TraceRecordPart(tracer, levels.resources, "Tracing HIPS resources ", stepText,
                        DumpResources(dump, record.m_resourceRoot));
    }
    if (zul::IsTraceLevelEnabled(tracer, levels.applications)) {
        std::string dump;
        TraceRecordPart(tracer, levels.applications, "Tracing HIPS applications ", stepText,
                        DumpApplications(dump, record.m_applicationRoot));
    }
    if (zul::IsTraceLevelEnabled(tracer, levels.rules)) {
        std::string dump;
        TraceRecordPart(tracer, levels.rules, "Tracing HIPS rules ", stepText, DumpRules(dump, record.m_vecRules));
    }
}

void ResolveHipsRecord(CHipsSettings& record, std::int32_t line) {
    MakeConsistent(record);
    CHipsApplication& root = record.m_applicationRoot;
    // Looked up after the repair, so that the pointers refer to the tree as MakeConsistent left
    // it.
    const CHipsApplication* group6 = FindNode(root, ph::kGroup6Id);
    const CHipsApplication* group7 = FindNode(root, ph::kGroup7Id);
    // Stands when either group is missing, so that case and a failed resolution pass through the
    // one check below, under the caller's line.
    zul::result_t rc = zul::eInvalidState;
    if (group6 && group7) {
        const GroupResolutionNodes nodes{group6, group7, &root};
        rc = ResolveGroupAccess(nodes, record.m_vecRules);
        if (ZUL_SUCCEEDED(rc)) rc = ResolveGroupAccess(nodes, record.m_vecRules2);
    }
    ZUL_CHECK_RESULT_GATED(GroupResolutionGate(), kConverterSource, line, rc);
}

void ReadHipsContainers(Hips::HipsSettings& out, CHipsSettings& record, HipsCompatibleTrees& trees) {
    out.resources.value = std::move(trees.resources);
    TakeFlags(out.resources, record, record.m_resourceRoot);
    out.privileges.value = std::move(trees.privileges);
    TakeFlags(out.privileges, record, record.m_vecRules);
    out.appGroups.value = std::move(trees.appGroups);
    TakeFlags(out.appGroups, record, record.m_applicationRoot);
    out.exclusions.value = std::move(trees.exclusions);
    // Exclusions take their flags from the resource root, the same field the resources use.
    TakeFlags(out.exclusions, record, record.m_resourceRoot);
}

void ReadHipsOptions(Hips::HipsSettings& out, CHipsSettings& record,
                     const std::map<std::uint64_t, std::uint32_t>& groupRows) {
    const std::uint64_t flags = record.m_qwFlags;
    // A set bit means the option is off. Either bit of 0x110 is enough: flags of 0x100 read as
    // false here, while WriteHipsOptions sets both bits when it turns updates off.
    out.updateRulesFromWIM = ReadFlagged(record, record.m_qwFlags, bool_t((flags & kNoCloudRuleUpdates) == 0));
    out.trustSignedApps = ReadFlagged(record, record.m_qwFlags, bool_t((flags & kSignedNotTrusted) == 0));
    out.moveAppGroupId =
        ReadFlagged(record, record.m_qwMoveAppGroupId, GroupRowOf(record, groupRows, record.m_qwMoveAppGroupId));
    out.deleteRulesForAppsNotStartedInMinutes.enabled =
        ReadFlagged(record, record.m_qwFlags, bool_t((flags & kKeepRulesOfAppsNotStarted) == 0));
    out.deleteRulesForAppsNotStartedInMinutes.value =
        ReadFlagged(record, record.m_nDeleteRulesAfterMinutes, std::uint32_t{record.m_nDeleteRulesAfterMinutes});
    out.defaultAppGroupId =
        ReadFlagged(record, record.m_qwDefaultAppGroupId, GroupRowOf(record, groupRows, record.m_qwDefaultAppGroupId));
    // All three places must agree: with the 0x800 bit set but one mode word at 2, the option reads
    // as false.
    const bool notifyOnly =
        record.m_nModeA == kModeNotifyOnly && record.m_nModeB == kModeNotifyOnly && (flags & kNotifyOnly) != 0;
    // The value comes from three fields, but its flags come from the first mode word alone.
    out.notifyOnly = ReadFlagged(record, record.m_nModeA, bool_t(notifyOnly));
}

void WriteHipsOptions(CHipsSettings& record, const Hips::HipsSettings& in,
                      const std::map<std::uint64_t, std::uint32_t>& groupRows) {
    // Bits outside kOptionBits survive from the old word. With an old word of 0x21, notify-only
    // off and the other three options on, the result is 0x40 | (0x21 & ~0x9F0) = 0x41: 0x20 is
    // dropped, 0x1 is kept. The 0x40 bit is set whatever the options are, and ReadHipsOptions does
    // not look at it.
    const std::uint64_t flags =
        (in.notifyOnly.value ? kNotifyOnly : 0) | (in.updateRulesFromWIM.value ? 0 : kNoCloudRuleUpdates) |
        (in.deleteRulesForAppsNotStartedInMinutes.enabled.value ? 0 : kKeepRulesOfAppsNotStarted) |
        (in.trustSignedApps.value ? kWrittenByApply : kWrittenByApply | kSignedNotTrusted) |
        (record.m_qwFlags & ~kOptionBits);
    // One word holds four options; its flags follow the cloud rule updates.
    WriteUInt64Field({&record, kFlagsOffset}, flags, FlagsOf(in.updateRulesFromWIM));
    WriteUInt64Field({&record, kMoveGroupOffset}, GroupIdOf(record, groupRows, in.moveAppGroupId.value),
                     FlagsOf(in.moveAppGroupId));
    const auto& minutes = in.deleteRulesForAppsNotStartedInMinutes.value;
    // Stored here because WriteFlagsOnly4 sets only the flags. Whether the deletion is enabled
    // went into the option word above.
    record.m_nDeleteRulesAfterMinutes = minutes.value;
    WriteFlagsOnly4({&record, kDeleteMinutesOffset}, FlagsOf(minutes));
    WriteUInt64Field({&record, kDefaultGroupOffset}, GroupIdOf(record, groupRows, in.defaultAppGroupId.value),
                     FlagsOf(in.defaultAppGroupId));
}

// Sets only the mode words. The 0x800 bit that ReadHipsOptions also requires comes from
// WriteHipsOptions, so both must get the same notifyOnly.
void WriteNotifyOnlyModes(CHipsSettings& record, const PolicyValue<bool_t>& notifyOnly) {
    const std::uint32_t mode = notifyOnly.value ? kModeNotifyOnly : kModeActive;
    record.m_nModeA = mode;
    WriteFlagsOnly4({&record, kModeAOffset}, FlagsOf(notifyOnly));
    record.m_nModeB = mode;
    WriteFlagsOnly4({&record, kModeBOffset}, FlagsOf(notifyOnly));
}

void CopyIntoHipsProduct(ISettingsStorage& storage, const CHipsSettings& record) {
    cTmProfileData& product = storage[zul::string8_t(kHipsProductProfile)].m_data;
    // A profile that already has settings keeps its record, which is assigned over; that is why
    // its type is checked below.
    if (!product.settings()) {
        ZUL_CHECK_RESULT_GATED(CopyToProductGate(), kConverterSource, kCopyToProductLine,
                               ts_zul::TesselErrorToZulResult(product.m_settings.create(CHipsSettings::kSerId)));
    }
    CHipsSettings* target = tessel::RecordCast<CHipsSettings>(product.settings());
    ZUL_CHECK_GATED(ProductRecordGate(), kConverterSource, kProductRecordLine, target != nullptr);
    ZUL_CHECK_RESULT_GATED(CopyToProductGate(), kConverterSource, kCopyToProductLine,
                           ts_zul::TesselErrorToZulResult(target->Assign(record, false, false)));
}

std::uint32_t GroupRowOf(CHipsSettings& record, const std::map<std::uint64_t, std::uint32_t>& groupRows,
                         std::uint64_t groupId) {
    if (const auto it = groupRows.find(groupId); it != groupRows.end()) return it->second;
    const CHipsApplication* fallback = RestrictedLowGroup(record);
    // Ending at end() lets one check cover both failures: no such group, and a group without a
    // row. With rows {5: 0, 9: 1} and the restricted group at id 9, the unknown id 7 gives row 1.
    const auto it = fallback ? groupRows.find(fallback->m_nID) : groupRows.end();
    ZUL_CHECK_GATED(GroupLookupGate(), kConverterSource, kGroupLookupLine, it != groupRows.end());
    return it->second;
}

std::uint64_t GroupIdOf(CHipsSettings& record, const std::map<std::uint64_t, std::uint32_t>& groupRows,
                        std::uint32_t row) {
    // Several ids may share a row, so reading and writing back can change an id: with {5: 0, 9:
    // 0}, id 9 reads as row 0 and returns as 5.
    for (const auto& [id, groupRow] : groupRows) {
        if (groupRow == row) return id;
    }
    const CHipsApplication* fallback = RestrictedLowGroup(record);
    // Unlike in GroupRowOf, the fallback group needs no row in the map, since its id is the
    // answer.
    ZUL_CHECK_GATED(GroupLookupGate(), kConverterSource, kGroupLookupLine, fallback != nullptr);
    return fallback->m_nID;
}

}  // namespace pex_settings_compatibility::hips
