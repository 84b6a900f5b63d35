#pragma once
// The converter of the settings kind "VemoConnector" (0x9f144e84).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class VemoConnectorSettingsConverter : public ConversionNotBuiltYet<VemoConnector::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"VemoConnector", "xdr_vemo_connector", true}, {"EdrTelemetry", "edr_telemetry", true}});
    }
};
PEX_SETTINGS_KIND_OF(VemoConnectorSettingsConverter);

}  // namespace pex_settings_compatibility
