#pragma once
// The converter of the settings kind "LogInspector" (0xfe21e425).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class LogInspectorSettingsConverter : public ConversionNotBuiltYet<LogInspector::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"LogInspector", "log_inspector", true}});
    }
};
PEX_SETTINGS_KIND_OF(LogInspectorSettingsConverter);

}  // namespace pex_settings_compatibility
