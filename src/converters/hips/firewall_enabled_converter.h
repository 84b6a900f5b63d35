#pragma once
// The converter of the settings kind "Firewall" (0x5f6490b1).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class FirewallEnabledConverter : public ConversionNotBuiltYet<Hips::EnabledSettings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Firewall", "firewall", false}});
    }
};
PEX_SETTINGS_KIND_OF(FirewallEnabledConverter);

}  // namespace pex_settings_compatibility
