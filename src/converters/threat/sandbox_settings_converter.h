#pragma once
// The converter of the settings kind "Sandbox" (0x2864267d).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class SandboxSettingsConverter : public ConversionNotBuiltYet<Sandbox::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"Sandbox", "sandbox", true}, {"SandboxStandalone", "am.standalone_sandbox_task", true}});
    }
};
PEX_SETTINGS_KIND_OF(SandboxSettingsConverter);

}  // namespace pex_settings_compatibility
