#pragma once
// The converter of the settings kind "Sandbox" (0x2864267d): the sandbox's switches and its
// response to a sandbox result ("Sandbox") and the connection to a standalone sandbox server
// ("SandboxStandalone"). Both profiles must be there.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class SandboxSettingsConverter {
public:
    using Settings = Sandbox::Settings;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. Both
    // profiles are enabled when either `enabled` or `enableEx1` is set. A failure leaves what
    // was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"Sandbox", "sandbox", true}, {"SandboxStandalone", "am.standalone_sandbox_task", true}});
    }
};
PEX_SETTINGS_KIND_OF(SandboxSettingsConverter);

}  // namespace pex_settings_compatibility
