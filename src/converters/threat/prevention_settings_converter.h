#pragma once
// The converter of the settings kind "PreventionTask" (0x53f7ade7).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class PreventionSettingsConverter : public ConversionNotBuiltYet<Prevention::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"PreventionTask", "app_ctrl.prevention.PreventionTask", true}});
    }
};
PEX_SETTINGS_KIND_OF(PreventionSettingsConverter);

}  // namespace pex_settings_compatibility
