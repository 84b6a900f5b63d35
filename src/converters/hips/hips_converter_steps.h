#pragma once
// The steps of the HIPS converter's two directions that stand on their own: the traces of the
// record, the repair and group resolution both run first, the containers and the options with
// their flags, and the lookups between product group ids and compatible group rows.
#include <cstdint>
#include <map>
#include <string_view>

#include "converters/hips/hips_interface.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::hips {

// The trace level of each of the three records of a record trace.
struct HipsTraceLevels {
    std::uint32_t resources;
    std::uint32_t applications;
    std::uint32_t rules;
    static HipsTraceLevels AllDetail();
    // The trees already at the level of calls, the rules at the detail level.
    static HipsTraceLevels TreesAtCall();
};

// Traces "Tracing HIPS resources <step>...\n" with the resource tree, then the applications
// and the rules the same way, each one record under "hips_cnv\t" and only when the tracer takes
// its level at that moment.
void TraceHipsTreesAndRules(zul::ITracer* tracer, CHipsSettings& record, std::u16string_view step,
                            HipsTraceLevels levels);

// MakeConsistent, then the inherited access of both rule lists against the groups 0x80000006 and
// 0x80000007 (the second list only when the first succeeded). A missing group (0x8000006a) or a
// failing resolution is reported once and thrown as zul::CheckResultFailedException.
void ResolveHipsRecord(CHipsSettings& record, std::int32_t line);

// The four containers from the rows (moved out of trees) with the flags of their product fields.
void ReadHipsContainers(Hips::HipsSettings& out, CHipsSettings& record, HipsCompatibleTrees& trees);
// The options and their flags.
void ReadHipsOptions(Hips::HipsSettings& out, CHipsSettings& record,
                     const std::map<std::uint64_t, std::uint32_t>& groupRows);
// The option bits, the move and default groups and the minutes, with their flags.
void WriteHipsOptions(CHipsSettings& record, const Hips::HipsSettings& in,
                      const std::map<std::uint64_t, std::uint32_t>& groupRows);
// Both mode words: 0 for notify-only operation, else 2, with the flags of notifyOnly.
void WriteNotifyOnlyModes(CHipsSettings& record, const PolicyValue<bool_t>& notifyOnly);

// Assigns the record to the settings record of "HipsProduct", which the storage's modifying
// access loads or creates; a created profile first gets a HIPS settings record. A record of
// another type there fails with zul::CheckFailedException, a failed copy with
// zul::CheckResultFailedException.
void CopyIntoHipsProduct(ISettingsStorage& storage, const CHipsSettings& record);

// The row of a product group id; without one, the row of the group "ZRAppRestrictedLow". Neither
// fails with zul::CheckFailedException.
std::uint32_t GroupRowOf(CHipsSettings& record, const std::map<std::uint64_t, std::uint32_t>& groupRows,
                         std::uint64_t groupId);
// The product id of a row: the lowest id the map gives the row; without one, the id of the group
// "ZRAppRestrictedLow". Neither fails with zul::CheckFailedException.
std::uint64_t GroupIdOf(CHipsSettings& record, const std::map<std::uint64_t, std::uint32_t>& groupRows,
                        std::uint32_t row);

}  // namespace pex_settings_compatibility::hips
