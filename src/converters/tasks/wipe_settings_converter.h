#pragma once
// The body of the task kind "Wipe" (0x39a99fee): the wipe algorithm, the automatic wipe after a time without connection and the wipe scope.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

class WipeSettingsConverter {
public:
    using Settings = WipeData::Settings;

    // Reads the task's profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the task's profile through the modifying access; never saves.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Wipe", "wipe", true}});
    }
};
PEX_SETTINGS_KIND_OF(WipeSettingsConverter);

}  // namespace pex_settings_compatibility
