#pragma once
// The integrity monitor's list records, made from integrity_monitor_records.def, with
// tessel::descriptors::kIntegrityMonitorDescriptors and tessel::registry::kIntegrityMonitorTypes.
#include "bridge/tessel/records.h"

#define TS_RECORDS_FILE "product/tessel/integrity_monitor_records.def"
#define TS_RECORDS_GROUP IntegrityMonitor
#include "bridge/tessel/define_records.h"
