#pragma once
// The converter of the settings kind "CloudControl" (0xf8e8efda).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class CASBSettingsConverter {
public:
    using Settings = CloudControl::Settings;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. A failure
    // leaves what was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"CloudControl", "cloudctl", true}});
    }
};
PEX_SETTINGS_KIND_OF(CASBSettingsConverter);

}  // namespace pex_settings_compatibility
