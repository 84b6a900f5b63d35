#pragma once
// The converter of the settings kind "HipsAndFirewall" (0xcf9370d5).
// Its conversion steps are written into the kind's own functors; the class contributes its
// profile list and its construction.
#include <vector>

#include "converters/converter_support.h"
#include "converters/hips/chips_settings_converter.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class FirewallAndChipsSettingsConverter : public CHipsSettingsConverter {
public:
    // The root type that the kind's own functors convert.
    using Settings = Hips::Settings;
    // Its reading and applying functors are still to come: the kind fails "Not implemented".
    static constexpr bool kConversionNotBuiltYet = true;

    // The HIPS part and the firewall part, each with its switch, over one locator reference.
    FirewallAndChipsSettingsConverter(zul::IServiceLocator* serviceLocator, bool skipHipsProduct, bool firewallPart)
        : ServiceLocatorConverter(serviceLocator),
          CHipsSettingsConverter(serviceLocator, skipHipsProduct),
          m_firewallPart(firewallPart) {}

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"HipsTask", "hipstask", false},
                                      {"Hips", "hips", false},
                                      {"Firewall", "firewall", false},
                                      {"NetWatch", "netwatch", false},
                                      {"HipsProduct", "hipsProduct", false}});
    }

private:
    bool m_firewallPart;
};
PEX_SETTINGS_KIND_OF(FirewallAndChipsSettingsConverter);

}  // namespace pex_settings_compatibility
