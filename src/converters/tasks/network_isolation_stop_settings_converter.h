#pragma once
// The converter of the settings kind "NetworkIsolationStop" (0x59e0cc70).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class NetworkIsolationStopSettingsConverter : public ConversionNotBuiltYet<NetworkIsolationStop::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NetworkIsolationStop", "xdr_networkisolation_stop", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkIsolationStopSettingsConverter);

}  // namespace pex_settings_compatibility
