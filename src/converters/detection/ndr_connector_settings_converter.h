#pragma once
// The converter of the settings kind "NdrConnector" (0xd6003da1): the servers, certificates and
// transfer limits of the connector to network detection and response servers.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class NdrConnectorSettingsConverter {
public:
    using Settings = NdrConnector::Settings;

    // Reads the profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves. An endpoint type
    // without a product value fails after the fields before it are written and leaves the
    // transfer limits as they were (the caller does not save then).
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NdrConnector", "ndr_connector", true}});
    }
};
PEX_SETTINGS_KIND_OF(NdrConnectorSettingsConverter);

}  // namespace pex_settings_compatibility
