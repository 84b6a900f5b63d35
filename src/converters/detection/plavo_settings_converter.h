#pragma once
// The converter of the settings kind "PLAVO" (0x6772249f).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class PlavoSettingsConverter : public ServiceLocatorConverter, public ConversionNotBuiltYet<PLAVO::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"PLAVO", "plavo", true}});
    }
};
PEX_SETTINGS_KIND_OF(PlavoSettingsConverter);

}  // namespace pex_settings_compatibility
