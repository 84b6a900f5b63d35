#pragma once
// Applying the application settings to the "Product" and "TrustedZoneTask" profiles.
#include "schema/gen/schema/application.h"
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility::app_settings {

// Writes every mapped field of in, with the mandatory and locked bits of the field it came from,
// into the settings objects of the storage; nothing is saved. "TrustedZoneTask" may be missing
// (its two switches are then not written). What has no product counterpart is never written: the
// product keeps what it holds. A failure throws and leaves what was written before it written.
void ApplyApplicationSettings(const ApplicationSettings::Settings& in, ISettingsStorage& storage);

}  // namespace pex_settings_compatibility::app_settings
