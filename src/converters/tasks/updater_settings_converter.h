#pragma once
// The converter of the settings kind "UpdaterTaskName" (0x5fdce2e7): the sources and options of
// the update task, for the local mode and, where the task's record has one, the mobile mode.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

class UpdaterSettingsConverter {
public:
    using Settings = Updater::Settings;

    // A one-mode record reads as the local mode; the mobile mode keeps its empty values.
    Settings GetSettings(ISettingsStorage& storage);
    // A one-mode record takes the local mode only. Never saves; a failure in the mobile mode
    // leaves the local mode written into the loaded profile.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Updater", "updater", true}});
    }
};
PEX_SETTINGS_KIND_OF(UpdaterSettingsConverter);

}  // namespace pex_settings_compatibility
