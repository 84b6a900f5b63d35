#pragma once
// The converter of the settings kind "Miscellaneous" (0x1d3e35bd): the product-wide settings of
// the "Product" profile and two switches of the "TrustedZoneTask" profile. Only the reading is
// built; applying still fails "Not implemented".
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class ApplicationSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = ApplicationSettings::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the declared profiles into a new structure; "TrustedZoneTask" may be missing. A
    // failed check throws and nothing is returned in part. The structure holds secrets: nothing
    // of it is traced here.
    Settings GetSettings(ISettingsStorage& storage);
    void ApplySettings(const Settings&, ISettingsStorage&) { ThrowNotImplemented(); }

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", true}, {"TrustedZoneTask", "trusted_zone_task", false}});
    }
};
PEX_SETTINGS_KIND_OF(ApplicationSettingsConverter);

}  // namespace pex_settings_compatibility
