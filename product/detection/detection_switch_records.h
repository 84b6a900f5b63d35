#pragma once
// The MDR, keyboard authorization and exploit prevention records, made from their definitions in detection_switch_records.def:
// the structs, their layout asserts, field copies and tables,
// tessel::descriptors::kDetectionSwitchDescriptors and tessel::registry::kDetectionSwitchTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/detection/detection_switch_records.def"
#define TS_RECORDS_GROUP DetectionSwitch
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> DetectionSwitchRecordTypes() { return tessel::registry::kDetectionSwitchTypes; }

}  // namespace product
