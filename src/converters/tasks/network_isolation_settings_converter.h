#pragma once
// The converter of the settings kind "NetworkIsolation" (0x545be00f): how long an isolation
// lasts and what the isolated host may still reach.
//
// Its reading and applying belong to the kind's own functors, specialised here so that every
// unit that sees the converter also sees them; they build the converter in its
// allocator-and-locator form and call its two operations.
#include <vector>

#include "converters/converter_support.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/converter_traits.h"
#include "kinds/get_settings_functor.h"
#include "meta/any_ptr.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

class NetworkIsolationSettingsConverter : public AllocatorServiceLocatorConverter {
public:
    // The root type that the kind's own functors convert.
    using Settings = NetworkIsolation::Settings;
    using AllocatorServiceLocatorConverter::AllocatorServiceLocatorConverter;

    // Reads the profile through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves. A rule that fails
    // leaves the isolation duration written (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NetworkIsolation", "xdr_networkisolation", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkIsolationSettingsConverter);

// Reads through a read-only view confined to the converter's profile; catches nothing.
template <>
struct GetSettingsFunctor<ConverterTraits<NetworkIsolationSettingsConverter>> {
    static zul::anydescrptr_t Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage);
};

// Writes through a full-access view confined to the converter's profile and answers its list;
// never saves. Every std::exception is traced under the instance's name and replaced by
// 0xa07f0001.
template <>
struct ApplySettingsFunctor<ConverterTraits<NetworkIsolationSettingsConverter>> {
    static zul::types::vector_t<DependentProfile> Call(zul::IServiceLocator* serviceLocator,
                                                       const zul::anydescrptr_t& settings, ISettingsStorage& storage);
};

}  // namespace pex_settings_compatibility
