#pragma once
// The converter of the settings kind "ids" (0x55b2467a).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class NetworkThreatProtectionConverter : public ServiceLocatorConverter,
                                         public ConversionNotBuiltYet<NetworkThreatProtection::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"ids", "ids", true}, {"MacSpoofingProtection", "MacSpoofingProtection", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkThreatProtectionConverter);

}  // namespace pex_settings_compatibility
