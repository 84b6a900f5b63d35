#pragma once
// The light agent's records, made from their definitions in plavo_records.def: the structs,
// their layout asserts, field copies and tables, tessel::descriptors::kPlavoDescriptors and
// tessel::registry::kPlavoTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/detection/plavo_records.def"
#define TS_RECORDS_GROUP Plavo
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> PlavoRecordTypes() { return tessel::registry::kPlavoTypes; }

}  // namespace product
