#pragma once
// The converter of the settings kind "EdrZorvexCloud" (0x9f95960a).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class EdrZorvexCloudSettingsConverter : public ConversionNotBuiltYet<EdrZorvexCloud::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"EdrZorvexCloud", "edr_zorvex_cloud", true},
                                      {"CloudXdrConnector", "cloud_xdr_connector", true},
                                      {"EdrTelemetryCloudXdr", "edr_telemetry_cloud_xdr", true}});
    }
};
PEX_SETTINGS_KIND_OF(EdrZorvexCloudSettingsConverter);

}  // namespace pex_settings_compatibility
