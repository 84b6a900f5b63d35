#pragma once
// The converter of the settings kind "PLAVO" (0x6772249f): the light agent's server discovery
// and selection, tags, integration server (address, port, login, password, certificate chain)
// and channel encryption, all in the "PLAVO" profile's record. The password and the
// certificates pass as raw bytes in both directions; the last certificate of the chain is also
// written into the channel record, which is never read.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class PlavoSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = PLAVO::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"PLAVO", "plavo", true}});
    }
    // Throws when the profile's settings are no light agent record or a mode has no rule.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes field by field; stops at the first failure, leaving what was written in the loaded
    // profile.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);
};
PEX_SETTINGS_KIND_OF(PlavoSettingsConverter);

}  // namespace pex_settings_compatibility
