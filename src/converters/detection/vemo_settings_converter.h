#pragma once
// The converter of the settings kind "AntiAPT" (0x36271f4d).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class VEMOSettingsConverter : public ConversionNotBuiltYet<VEMO::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"AntiAPT", "antiapt", true}});
    }
};
PEX_SETTINGS_KIND_OF(VEMOSettingsConverter);

}  // namespace pex_settings_compatibility
