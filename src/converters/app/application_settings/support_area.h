#pragma once
// The support information of the application settings: a description and the custom links that
// the product's interface shows.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

// Both fields with the flags of their own member; links keep their order, empty texts included.
void ReadSupport(const ProductSupportInfo& info, ApplicationSettings::Support& out);

// The description, then the link list built anew (replacing the product's) with the flags of
// links.
void ApplySupport(const ApplicationSettings::Support& in, ProductSupportInfo& info);

}  // namespace pex_settings_compatibility::app_settings
