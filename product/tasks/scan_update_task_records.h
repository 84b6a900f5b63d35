#pragma once
// The inventory scan and rollback task records, made from their definitions in
// scan_update_task_records.def: tessel::descriptors::kScanUpdateTaskDescriptors and
// tessel::registry::kScanUpdateTaskTypes.
#include <span>

#include "bridge/tessel/records.h"
#include "product/threat/scan_records.h"

#define TS_RECORDS_FILE "product/tasks/scan_update_task_records.def"
#define TS_RECORDS_GROUP ScanUpdateTask
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> ScanUpdateTaskRecordTypes() {
    return tessel::registry::kScanUpdateTaskTypes;
}

}  // namespace product
