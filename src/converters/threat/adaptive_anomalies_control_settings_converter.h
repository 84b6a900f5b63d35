#pragma once
// The converter of the settings kind "AdaptiveAnomaliesControl" (0xa9084f82).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class AdaptiveAnomaliesControlSettingsConverter : public ConversionNotBuiltYet<AdaptiveAnomaliesControl::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"AdaptiveAnomaliesControl", "adaptive_anomalies_control", true}});
    }
};
PEX_SETTINGS_KIND_OF(AdaptiveAnomaliesControlSettingsConverter);

}  // namespace pex_settings_compatibility
