#pragma once
// The reading of the application settings over the "Product" and "TrustedZoneTask" profiles.
// The converter answers with it only once every area is read; until then it stays "Not
// implemented", so the kind never answers with defaults for an area it does not read.
#include "schema/gen/schema.h"
#include "storage/settings_storage.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::app_settings {

// A new structure from the profiles; "TrustedZoneTask" may be missing. A failed check or a value
// without a compatible counterpart throws, and nothing is returned in part. The structure holds
// secrets: nothing of it is traced here. serviceLocator (may be null) gives the tracer for the
// failures that do not end the read.
ApplicationSettings::Settings ReadApplicationSettings(ISettingsStorage& storage, zul::IServiceLocator* serviceLocator);

}  // namespace pex_settings_compatibility::app_settings
