#pragma once
// The EDR and kill-chain records, made from their definitions in edr_records.def:
// the structs, their layout asserts, field copies and tables,
// tessel::descriptors::kEdrDescriptors and tessel::registry::kEdrTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/detection/edr_records.def"
#define TS_RECORDS_GROUP Edr
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> EdrRecordTypes() { return tessel::registry::kEdrTypes; }

}  // namespace product
