#pragma once
// The body of the task kind "ModifyInstallation" (0x724eecdc): which components to install or
// remove, for the whole product and apart for workstations and servers, with the password
// protection of the change and a few installation switches.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

class ModifyInstallationSettingsConverterQor {
public:
    using Settings = ModifyInstallation::Settings;

    // Reads the task's profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the task's profile through the modifying access; never saves. The whole
    // product's remove mask starts from every bit set, so what no feature covers is removed.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"ModifyInstallation", "modifyinst", true}});
    }
};
PEX_SETTINGS_KIND_OF(ModifyInstallationSettingsConverterQor);

}  // namespace pex_settings_compatibility
