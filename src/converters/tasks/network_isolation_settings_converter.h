#pragma once
// The converter of the settings kind "NetworkIsolation" (0x545be00f).
// Its conversion steps are written into the kind's own functors; the class contributes its
// profile list and its construction.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class NetworkIsolationSettingsConverter : public AllocatorServiceLocatorConverter {
public:
    // The root type that the kind's own functors convert.
    using Settings = NetworkIsolation::Settings;

    using AllocatorServiceLocatorConverter::AllocatorServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NetworkIsolation", "xdr_networkisolation", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkIsolationSettingsConverter);

}  // namespace pex_settings_compatibility
