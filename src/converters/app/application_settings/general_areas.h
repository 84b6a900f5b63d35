#pragma once
// The general areas of the application settings: each value a product switch or number with the
// flags of its own field, or of the whole member for the member records without bitmaps.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

void ReadOperatingModeAndSelfDefence(const ProductSettings& product, ApplicationSettings::Settings& out);
// The fields of the performance area that the product record carries.
void ReadPerformance(const ProductSettings& product, ApplicationSettings::Performance& out);
void ReadDebugInformation(const ProductSettings& product, ApplicationSettings::DebugInformation& out);
// The local interface is on when any of its four switches is; the flags are the first one's.
void ReadUserInteraction(const ProductSettings& product, ApplicationSettings::UserInteraction& out);
void ReadWarnings(const ProductWarnings& warnings, ApplicationSettings::Warnings& out);
void ReadBasesValidity(const ProductSettings& product, ApplicationSettings::AvBasesValidity& out);
void ReadTaskControl(const ProductSettings& product, ApplicationSettings::TaskControl& out);
void ReadBackgroundScan(const ProductSettings& product, ApplicationSettings::BackgroundScan& out);
// Throws on a scan mode without a compatible mode (1, or above 3).
void ReadRemovableDrives(const ProductSettings& product, ApplicationSettings::RemovableDrivesScan& out);
// Throws on a status above 2.
void ReadStatusSettings(const ProductSettings& product, ApplicationSettings::VraxStatusSettings& out);
void ReadAdditionalAndCompatibility(const ProductSettings& product, ApplicationSettings::Settings& out);

// Applying: each write takes the flags of its own compatible field unless said otherwise.

// Run at startup, self-defence and performance. The remote-admin-tools access is always written
// off (only its flags travel); the battery-safe-mode pair keeps its number.
void ApplyOperatingModeAndPerformance(const ApplicationSettings::Settings& in, ProductSettings& product);
void ApplyDebugInformation(const ApplicationSettings::DebugInformation& in, ProductSettings& product);
// The local interface goes to all four of its switches.
void ApplyUserInteraction(const ApplicationSettings::UserInteraction& in, ProductSettings& product);
void ApplyTaskControl(const ApplicationSettings::TaskControl& in, ProductSettings& product);
// One write of the whole flag record with the flags of basesProblems; its last flag is set.
void ApplyWarnings(const ApplicationSettings::Warnings& in, ProductWarnings& warnings);
void ApplyBasesValidity(const ApplicationSettings::AvBasesValidity& in, ProductSettings& product);
void ApplyBackgroundScan(const ApplicationSettings::BackgroundScan& in, ProductSettings& product);
// One write of the whole record with the flags of driveMaxSizeLimit.enabled; its last value is
// kept. Throws on a scan mode without a product mode.
void ApplyRemovableDrives(const ApplicationSettings::RemovableDrivesScan& in, ProductSettings& product);
// Throws on a status above 2.
void ApplyStatusSettings(const ApplicationSettings::VraxStatusSettings& in, ProductSettings& product);
void ApplyAdditionalAndCompatibility(const ApplicationSettings::Settings& in, ProductSettings& product);

}  // namespace pex_settings_compatibility::app_settings
