#pragma once
// The converter of the settings kind "Web_Monitoring" (0xda3d6211).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class WebAntivirusSettingsConverter : public ServiceLocatorConverter, public ConversionNotBuiltYet<WebAv::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Web_Monitoring", "wm", true}, {"httpscan", "httpscan", true}});
    }
};
PEX_SETTINGS_KIND_OF(WebAntivirusSettingsConverter);

}  // namespace pex_settings_compatibility
