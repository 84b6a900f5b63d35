#pragma once
// The device-control records, made from their definitions in device_control_records.def: the
// structs, their layout asserts, field copies and tables, tessel::descriptors::kDeviceControlDescriptors
// and tessel::registry::kDeviceControlTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "product/tessel/storage_records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/control/device_control_records.def"
#define TS_RECORDS_GROUP DeviceControl
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> DeviceControlRecordTypes() {
    return tessel::registry::kDeviceControlTypes;
}

}  // namespace product
