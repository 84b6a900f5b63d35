#pragma once
// The converter of the settings kind "SiemTelemetry" (0x65f112df).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class SiemTelemetrySettingsConverter : public ConversionNotBuiltYet<SiemTelemetry::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SiemTelemetry", "siem_edr_telemetry", true}});
    }
};
PEX_SETTINGS_KIND_OF(SiemTelemetrySettingsConverter);

}  // namespace pex_settings_compatibility
