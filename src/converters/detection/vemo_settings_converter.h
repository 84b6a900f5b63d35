#pragma once
// The converter of the settings kind "AntiAPT" (0x36271f4d): the server of the targeted-attack
// platform, kept by the product as one agent URL (converters/detection/vemo_server_url.h).
#include <vector>

#include "converters/converter_support.h"
#include "converters/detection/vemo_server_url.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class VEMOSettingsConverter {
public:
    using Settings = VEMO::Settings;

    // Reads the profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves. A missing profile fails
    // as the storage's access fails, and a host the URL cannot carry fails the call, both before
    // anything is written. Host and port that the stored URL already reads as keep it unchanged.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static vemo_url::ServerAddress ParseServerAddress(const zul::string16_t& url) {
        return vemo_url::ParseServerAddress(url);
    }

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"AntiAPT", "antiapt", true}});
    }
};
PEX_SETTINGS_KIND_OF(VEMOSettingsConverter);

}  // namespace pex_settings_compatibility
