#pragma once
// The converter of the settings kind "HipsAndFirewall" (0xcf9370d5): the HIPS part (as the kind
// "Hips" converts it) and the firewall part: the firewall's switch, its global packet rules and
// notify-only switch in the HIPS record, and the networks the product knows ("NetWatch").
//
// Its conversion is written into the kind's own functors, specialised here so that every unit
// that sees the converter also sees them; the class contributes its profile list and its
// construction.
#include <vector>

#include "converters/converter_support.h"
#include "converters/hips/chips_settings_converter.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/converter_traits.h"
#include "kinds/get_settings_functor.h"
#include "meta/any_ptr.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility {

class FirewallAndChipsSettingsConverter : public CHipsSettingsConverter {
public:
    // The root type that the kind's own functors convert.
    using Settings = Hips::Settings;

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

    zul::IServiceLocator* serviceLocator() const { return m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw(); }

private:
    bool m_firewallPart;
};
PEX_SETTINGS_KIND_OF(FirewallAndChipsSettingsConverter);

// Reads the five profiles through a read-only view confined to them. Missing "HipsProduct" or
// "NetWatch" profiles leave their fields empty, false and unflagged; a profile there without a
// settings record of the expected type fails with zul::CheckFailedException. Catches nothing.
template <>
struct GetSettingsFunctor<ConverterTraits<FirewallAndChipsSettingsConverter>> {
    static zul::anydescrptr_t Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage);
};

// Writes both parts through a full-access view confined to the five profiles, then copies "Hips"
// into "HipsProduct", and answers the profile list; never saves. Every std::exception is traced
// under the instance's name and replaced by 0xa07f0001; what was written before stays in the
// loaded records.
template <>
struct ApplySettingsFunctor<ConverterTraits<FirewallAndChipsSettingsConverter>> {
    static zul::types::vector_t<DependentProfile> Call(zul::IServiceLocator* serviceLocator,
                                                       const zul::anydescrptr_t& settings, ISettingsStorage& storage);
};

}  // namespace pex_settings_compatibility
