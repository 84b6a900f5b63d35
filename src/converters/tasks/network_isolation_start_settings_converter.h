#pragma once
// The converter of the settings kind "NetworkIsolationStart" (0x89621cce).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class NetworkIsolationStartSettingsConverter : public AllocatorServiceLocatorConverter,
                                               public ConversionNotBuiltYet<NetworkIsolationStart::Settings> {
public:
    using AllocatorServiceLocatorConverter::AllocatorServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NetworkIsolationStart", "xdr_networkisolation_start", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkIsolationStartSettingsConverter);

}  // namespace pex_settings_compatibility
