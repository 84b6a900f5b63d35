#pragma once
// The converter of the settings kind "Miscellaneous" (0x1d3e35bd).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class ApplicationSettingsConverter : public ServiceLocatorConverter,
                                     public ConversionNotBuiltYet<ApplicationSettings::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", true}, {"TrustedZoneTask", "trusted_zone_task", false}});
    }
};
PEX_SETTINGS_KIND_OF(ApplicationSettingsConverter);

}  // namespace pex_settings_compatibility
