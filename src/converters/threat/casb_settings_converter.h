#pragma once
// The converter of the settings kind "CloudControl" (0xf8e8efda).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class CASBSettingsConverter : public ConversionNotBuiltYet<CloudControl::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"CloudControl", "cloudctl", true}});
    }
};
PEX_SETTINGS_KIND_OF(CASBSettingsConverter);

}  // namespace pex_settings_compatibility
