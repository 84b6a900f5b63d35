#pragma once
// The general areas of the application settings: each value a product switch or number with the
// flags of its own field.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility::app_settings {

void ReadOperatingModeAndSelfDefence(const ProductSettings& product, ApplicationSettings::Settings& out);
// The fields of the performance area that the product record carries.
void ReadPerformance(const ProductSettings& product, ApplicationSettings::Performance& out);
void ReadBasesValidity(const ProductSettings& product, ApplicationSettings::AvBasesValidity& out);
void ReadBackgroundScan(const ProductSettings& product, ApplicationSettings::BackgroundScan& out);

}  // namespace pex_settings_compatibility::app_settings
