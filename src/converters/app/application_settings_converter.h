#pragma once
// The converter of the settings kind "Miscellaneous" (0x1d3e35bd): the product-wide settings of
// the "Product" profile and two switches of the "TrustedZoneTask" profile, read and applied field
// by field with their mandatory and locked bits.
#include <vector>

#include "converters/app/application_settings/settings_applying.h"
#include "converters/app/application_settings/settings_reading.h"
#include "converters/converter_support.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility {

class ApplicationSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = ApplicationSettings::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // The structure holds secrets (the proxy and e-mail passwords, password hashes and salts):
    // nothing of it is traced here.
    Settings GetSettings(ISettingsStorage& storage) {
        return app_settings::ReadApplicationSettings(storage, GetServiceLocator());
    }
    // Nothing is saved here: saving the touched profiles is the caller's.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage) {
        app_settings::ApplyApplicationSettings(settings, storage);
    }

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", true}, {"TrustedZoneTask", "trusted_zone_task", false}});
    }
};
PEX_SETTINGS_KIND_OF(ApplicationSettingsConverter);

}  // namespace pex_settings_compatibility
