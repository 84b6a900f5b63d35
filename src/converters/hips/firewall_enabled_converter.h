#pragma once
// The converter of the settings kind "Firewall" (0x5f6490b1): whether the firewall component is
// on, with its flags, against the enabled state of the profile "Firewall". A missing profile is
// no error: reading gives all false, applying writes nothing and creates nothing.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility {

class FirewallEnabledConverter {
public:
    using Settings = Hips::EnabledSettings;

    static Settings GetSettings(ISettingsStorage& storage);
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Firewall", "firewall", false}});
    }
};
PEX_SETTINGS_KIND_OF(FirewallEnabledConverter);

}  // namespace pex_settings_compatibility
