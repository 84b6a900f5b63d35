#pragma once
// The converter of the settings kind "VemoConnector" (0x9f144e84): the connector to the
// targeted-attack platform ("VemoConnector", mode 0) or to EDR on premises (mode 1, described by
// the last element of `edrOnPremSettings`), and the EDR telemetry it sends ("EdrTelemetry").
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class VemoConnectorSettingsConverter {
public:
    using Settings = VemoConnector::Settings;

    // Reads both profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into both profiles through the modifying access; never saves. A failure leaves what
    // was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"VemoConnector", "xdr_vemo_connector", true}, {"EdrTelemetry", "edr_telemetry", true}});
    }
};
PEX_SETTINGS_KIND_OF(VemoConnectorSettingsConverter);

}  // namespace pex_settings_compatibility
