#pragma once
// The converter of the settings kind "AMSI" (0x339e619d).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class AmsiSettingsConverter {
public:
    using Settings = AMSI::Settings;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. A failure
    // leaves what was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"AMSI", "amsi", true}});
    }
};
PEX_SETTINGS_KIND_OF(AmsiSettingsConverter);

}  // namespace pex_settings_compatibility
