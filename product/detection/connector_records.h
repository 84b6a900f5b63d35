#pragma once
// The connector and telemetry records, made from their definitions in connector_records.def:
// the structs, their layout asserts, field copies and tables,
// tessel::descriptors::kConnectorDescriptors and tessel::registry::kConnectorTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/detection/connector_records.def"
#define TS_RECORDS_GROUP Connector
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> ConnectorRecordTypes() { return tessel::registry::kConnectorTypes; }

}  // namespace product
