#pragma once
// The converter of the settings kind "AdaptiveAnomaliesControl" (0xa9084f82).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class AdaptiveAnomaliesControlSettingsConverter {
public:
    using Settings = AdaptiveAnomaliesControl::Settings;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. A failure
    // leaves what was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"AdaptiveAnomaliesControl", "adaptive_anomalies_control", true}});
    }
};
PEX_SETTINGS_KIND_OF(AdaptiveAnomaliesControlSettingsConverter);

}  // namespace pex_settings_compatibility
