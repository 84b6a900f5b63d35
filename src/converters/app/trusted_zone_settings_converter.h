#pragma once
// The converter of the settings kind "Exclusions" (0x852d0287).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility {

class TrustedZoneSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = ExclusionsSettings::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the three profiles into a new structure; a failed check throws and nothing is
    // returned in part.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes the whole structure into the three profiles; failures are exceptions, and what
    // was changed before one is the caller's to keep or drop.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", false},
                                      {"TrustedZoneTask", "trusted_zone_task", false},
                                      {"ApplicationManager", "appman", false}});
    }
};
PEX_SETTINGS_KIND_OF(TrustedZoneSettingsConverter);

}  // namespace pex_settings_compatibility
