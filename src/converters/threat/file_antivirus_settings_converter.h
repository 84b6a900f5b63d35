#pragma once
// The converter of the settings kind "File_Monitoring" (0x4b741d57).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace pex_settings_compatibility {

class FileAntivirusSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = FileAv::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. A failure
    // leaves what was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"File_Monitoring", "oas", true}});
    }
};
PEX_SETTINGS_KIND_OF(FileAntivirusSettingsConverter);

}  // namespace pex_settings_compatibility
