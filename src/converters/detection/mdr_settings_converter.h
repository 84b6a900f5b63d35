#pragma once
// The converter of the settings kind "MDR" (0x63d9cf8b): MDR: its switch and configuration, both in the settings record.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class MDRSettingsConverter {
public:
    using Settings = MDR::Settings;

    // Reads the profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"MDR", "mdr", true}});
    }
};
PEX_SETTINGS_KIND_OF(MDRSettingsConverter);

}  // namespace pex_settings_compatibility
