#pragma once
// The integrity monitor records, made from their definitions in integrity_records.def: the
// structs, their layout asserts, field copies and tables,
// tessel::descriptors::kIntegrityDescriptors and tessel::registry::kIntegrityTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "product/tessel/integrity_monitor_records.h"

// The monitored objects of a rule's scopes under the names the rules give them: a file object
// is a path record; a registry object is an entry record (key path, value name, recursive,
// object type).
using ProductFileMonitoringObject = cIntegrityMonitorPath;
using ProductRegistryMonitoringObject = cIntegrityMonitorEntry;

#define TS_RECORDS_FILE "product/detection/integrity_records.def"
#define TS_RECORDS_GROUP Integrity
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> IntegrityRecordTypes() { return tessel::registry::kIntegrityTypes; }

}  // namespace product
