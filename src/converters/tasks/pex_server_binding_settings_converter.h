#pragma once
// The body of the task kind "PexServerBinding" (0xb772c078): the binding type, the password material and its iteration count, moved as they are.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

class PexServerBindingSettingsConverter {
public:
    using Settings = PexServerBinding::Settings;

    // Reads the task's profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the task's profile through the modifying access; never saves.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"PexServerBinding", "pex_server_binding", true}});
    }
};
PEX_SETTINGS_KIND_OF(PexServerBindingSettingsConverter);

}  // namespace pex_settings_compatibility
