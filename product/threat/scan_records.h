#pragma once
// The scan-settings records of the anti-virus kinds and the context scan, made from their
// definitions in scan_records.def: the structs, their layout asserts, field copies and tables,
// tessel::descriptors::kThreatScanDescriptors and tessel::registry::kThreatScanTypes.
#include <array>
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"

namespace product {
// A {switch, value} pair of words with one lock and mandatory bit pair for both.
using limit_pair = std::array<std::uint32_t, 2>;
inline constexpr std::size_t kLimitSwitch = 0;
inline constexpr std::size_t kLimitValue = 1;
}  // namespace product

#define TS_RECORDS_FILE "product/threat/scan_records.def"
#define TS_RECORDS_GROUP ThreatScan
#include "bridge/tessel/define_records.h"

// The profile's sleep mode and its applications, as the file monitor names them.
using cTmSleepMode = cTmRecord161700;
using cTmSleepModeApp = cTmRecord161A00;

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> ThreatScanRecordTypes() { return tessel::registry::kThreatScanTypes; }

}  // namespace product
