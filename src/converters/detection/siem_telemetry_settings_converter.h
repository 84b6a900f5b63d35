#pragma once
// The converter of the settings kind "SiemTelemetry" (0x65f112df): sending EDR telemetry to a
// SIEM system. The transport of each server record carries both its protocol and the use of TLS.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class SiemTelemetrySettingsConverter {
public:
    using Settings = SiemTelemetry::Settings;

    // Reads the profile through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SiemTelemetry", "siem_edr_telemetry", true}});
    }
};
PEX_SETTINGS_KIND_OF(SiemTelemetrySettingsConverter);

}  // namespace pex_settings_compatibility
