#pragma once
// The records of adaptive anomalies control, behaviour detection, AMSI scanning, cloud service
// control, the traffic monitor and network threat protection, made from protection_records.def:
// tessel::descriptors::kThreatProtectionDescriptors and tessel::registry::kThreatProtectionTypes.
#include "product/hips/address_records.h"
#include "product/threat/scan_records.h"

#define TS_RECORDS_FILE "product/threat/protection_records.def"
#define TS_RECORDS_GROUP ThreatProtection
#include "bridge/tessel/define_records.h"
