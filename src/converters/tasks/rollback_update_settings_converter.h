#pragma once
// The converter of the settings kind "Rollback" (0x5a37dd50): the update rollback task, whose body
// has no settings; both directions only check that the task holds its settings record.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

class RollbackUpdateSettingsConverter {
public:
    using Settings = RollbackUpdate::Settings;

    Settings GetSettings(ISettingsStorage& storage);
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Rollback", "rollback", true}});
    }
};
PEX_SETTINGS_KIND_OF(RollbackUpdateSettingsConverter);

}  // namespace pex_settings_compatibility
