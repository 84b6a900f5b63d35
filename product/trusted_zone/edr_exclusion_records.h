#pragma once
// The EDR exclusion rule records, made from edr_exclusion_records.def: the structs, their
// layout asserts, field copies and tables, tessel::descriptors::kEdrExclusionDescriptors and
// tessel::registry::kEdrExclusionTypes. The "Product" settings record holds cEdrExclusions.
#include <span>

#include "bridge/tessel/records.h"

#define TS_RECORDS_FILE "product/trusted_zone/edr_exclusion_records.def"
#define TS_RECORDS_GROUP EdrExclusion
#include "bridge/tessel/define_records.h"

namespace product::trusted_zone {

inline std::span<const tessel::RecordType> EdrExclusionRecordTypes() { return tessel::registry::kEdrExclusionTypes; }

}  // namespace product::trusted_zone
