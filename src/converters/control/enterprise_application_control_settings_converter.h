#pragma once
// The converter of the settings kind "EntAppControl" (0xb96f0d22).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class EnterpriseApplicationControlSettingsConverter
    : public ConversionNotBuiltYet<EnterpriseApplicationControl::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"EntAppControl", "appctl", true}});
    }
};
PEX_SETTINGS_KIND_OF(EnterpriseApplicationControlSettingsConverter);

}  // namespace pex_settings_compatibility
