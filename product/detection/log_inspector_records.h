#pragma once
// The log inspector records, made from their definitions in log_inspector_records.def:
// the structs, their layout asserts, field copies and tables,
// tessel::descriptors::kLogInspectorDescriptors and tessel::registry::kLogInspectorTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/detection/log_inspector_records.def"
#define TS_RECORDS_GROUP LogInspector
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> LogInspectorRecordTypes() { return tessel::registry::kLogInspectorTypes; }

}  // namespace product
