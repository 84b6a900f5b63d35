#pragma once
// The storage limits of the application settings: reports, backup and quarantine. A product
// limit is a pair of a switch and a number; both compatible leaves take the flags of the pair.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

void ReadReportLimits(const ProductReportLimits& limits, ApplicationSettings::Reports& out);
void ReadBackupLimits(const ProductSettings& product, ApplicationSettings::BackupStorage& out);
void ReadQuarantineLimits(const ProductQuarantineLimits& limits, ApplicationSettings::QuarantineStorage& out);

// Applying: each pair takes the switch, the number and, on both halves, the flags of enabled.
void ApplyReportLimits(const ApplicationSettings::Reports& in, ProductReportLimits& limits);
void ApplyBackupLimits(const ApplicationSettings::BackupStorage& in, ProductSettings& product);
void ApplyQuarantineLimits(const ApplicationSettings::QuarantineStorage& in, ProductQuarantineLimits& limits);

}  // namespace pex_settings_compatibility::app_settings
