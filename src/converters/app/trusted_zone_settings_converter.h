#pragma once
// The converter of the settings kind "Exclusions" (0x852d0287).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class TrustedZoneSettingsConverter : public ServiceLocatorConverter,
                                     public ConversionNotBuiltYet<ExclusionsSettings::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", false},
                                      {"TrustedZoneTask", "trusted_zone_task", false},
                                      {"ApplicationManager", "appman", false}});
    }
};
PEX_SETTINGS_KIND_OF(TrustedZoneSettingsConverter);

}  // namespace pex_settings_compatibility
