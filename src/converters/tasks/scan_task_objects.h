#pragma once
// What the objects scan and inventory scan converters share: the scan-object record as an apply
// builds it anew.
#include "product/threat/scan_records.h"

namespace pex_settings_compatibility::scan_tasks {

// A scan object as a new one stands before the converter fills it: recursive, enabled and
// predefined on, type 0, no path; the fields no converter reads take their starting values.
cScanObjectRecord NewScanObject();

}  // namespace pex_settings_compatibility::scan_tasks
