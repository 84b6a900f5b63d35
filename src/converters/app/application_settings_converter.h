#pragma once
// The converter of the settings kind "Miscellaneous" (0x1d3e35bd): the product-wide settings of
// the "Product" profile and two switches of the "TrustedZoneTask" profile. Its reading is being
// built area by area (application_settings/settings_reading.h); until every area is read, reading
// and applying both fail "Not implemented".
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
