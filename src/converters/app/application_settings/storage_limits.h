#pragma once
// The storage limits of the application settings: reports, backup and quarantine. A product
// limit is a pair of a switch and a number; both compatible leaves take the flags of the pair.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility::app_settings {

void ReadReportLimits(const ProductReportLimits& limits, ApplicationSettings::Reports& out);
void ReadBackupLimits(const ProductSettings& product, ApplicationSettings::BackupStorage& out);
void ReadQuarantineLimits(const ProductQuarantineLimits& limits, ApplicationSettings::QuarantineStorage& out);

}  // namespace pex_settings_compatibility::app_settings
