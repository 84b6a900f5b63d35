#pragma once
// The converter of the settings kind "KeyboardAuthorization" (0x0caf9927): the virtual keyboard and the authorization of USB input devices.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class KeyboardAuthorizationSettingsConverter {
public:
    using Settings = KeyboardAuthorization::Settings;

    // Reads the profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"KeyboardAuthorization", "keyboard_authorization", true}});
    }
};
PEX_SETTINGS_KIND_OF(KeyboardAuthorizationSettingsConverter);

}  // namespace pex_settings_compatibility
