#pragma once
// The converter of the settings kind "RemediationEngine" (0x87624fec): the remediation engine: the profile's switch alone.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class RemediationEngineSettingsConverter {
public:
    using Settings = RemediationEngine::Settings;

    // Reads the profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"RemediationEngine", "remediation_engine", true}});
    }
};
PEX_SETTINGS_KIND_OF(RemediationEngineSettingsConverter);

}  // namespace pex_settings_compatibility
