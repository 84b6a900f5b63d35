#pragma once
// The converter of the settings kind "ModifyInstallation" (0x724eecdc).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class ModifyInstallationSettingsConverterQor : public ConversionNotBuiltYet<ModifyInstallation::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"ModifyInstallation", "modifyinst", true}});
    }
};
PEX_SETTINGS_KIND_OF(ModifyInstallationSettingsConverterQor);

}  // namespace pex_settings_compatibility
