#pragma once
// The converter of the settings kind "EdrZorvexCloud" (0x9f95960a): the cloud edition of EDR
// ("EdrZorvexCloud"), its connection to the cloud ("CloudXdrConnector") and the EDR telemetry
// sent there ("EdrTelemetryCloudXdr").
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class EdrZorvexCloudSettingsConverter {
public:
    using Settings = EdrZorvexCloud::Settings;

    // Reads the three profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the three profiles through the modifying access; never saves.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"EdrZorvexCloud", "edr_zorvex_cloud", true},
                                      {"CloudXdrConnector", "cloud_xdr_connector", true},
                                      {"EdrTelemetryCloudXdr", "edr_telemetry_cloud_xdr", true}});
    }
};
PEX_SETTINGS_KIND_OF(EdrZorvexCloudSettingsConverter);

}  // namespace pex_settings_compatibility
