#pragma once
// The reading of the application settings over the "Product" and "TrustedZoneTask" profiles,
// every area in the order in which its failures are to come.
#include "schema/gen/schema/application.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::app_settings {

// A new structure from the profiles; "TrustedZoneTask" may be missing. A failed check or a value
// without a compatible counterpart throws, and nothing is returned in part. The structure holds
// secrets: nothing of it is traced here. serviceLocator (may be null) gives the tracer for the
// failures that do not end the read.
ApplicationSettings::Settings ReadApplicationSettings(ISettingsStorage& storage, zul::IServiceLocator* serviceLocator);

}  // namespace pex_settings_compatibility::app_settings
