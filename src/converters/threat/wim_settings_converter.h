#pragma once
// The converter of the settings kind "WIM" (0xff7a5642): the connection to the cloud reputation
// network, between "Product" (cloud AV mode, proxy and server choice, inaccessibility
// severities) and "WimInfoProvider" (agreed digests, user agreements, settings revision).
//
// Its conversion is written into the kind's own functors, specialised here so that every unit
// that sees the converter also sees them; the class contributes its profile list.
#include <vector>

#include "converters/converter_support.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/converter_traits.h"
#include "kinds/get_settings_functor.h"
#include "meta/any_ptr.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class WimSettingsConverter {
public:
    // The root type that the kind's own functors convert.
    using Settings = Wim::Settings;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", true}, {"WimInfoProvider", "wim_info_provider", true}});
    }
};
PEX_SETTINGS_KIND_OF(WimSettingsConverter);

// Reads both profiles through a read-only view confined to them and answers a new structure.
// Catches nothing: a missing or mistyped record or a severity without a rule reaches the caller
// as it was thrown, and nothing it made is left behind.
template <>
struct GetSettingsFunctor<ConverterTraits<WimSettingsConverter>> {
    static zul::anydescrptr_t Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage);
};

// Writes the structure into both profiles (both are tested before anything is written) through
// a full-access view confined to them and answers their list; never saves. Every
// std::exception is traced under the instance's name and replaced by 0xa07f0001.
template <>
struct ApplySettingsFunctor<ConverterTraits<WimSettingsConverter>> {
    static zul::types::vector_t<DependentProfile> Call(zul::IServiceLocator* serviceLocator,
                                                       const zul::anydescrptr_t& settings, ISettingsStorage& storage);
};

}  // namespace pex_settings_compatibility
