#pragma once
// The converter of the settings kind "Web_Monitoring" (0xda3d6211).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace pex_settings_compatibility {

class WebAntivirusSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = WebAv::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. A failure
    // leaves what was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Web_Monitoring", "wm", true}, {"httpscan", "httpscan", true}});
    }
};
PEX_SETTINGS_KIND_OF(WebAntivirusSettingsConverter);

}  // namespace pex_settings_compatibility
