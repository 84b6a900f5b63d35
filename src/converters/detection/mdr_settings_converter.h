#pragma once
// The converter of the settings kind "MDR" (0x63d9cf8b).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class MDRSettingsConverter : public ConversionNotBuiltYet<MDR::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"MDR", "mdr", true}});
    }
};
PEX_SETTINGS_KIND_OF(MDRSettingsConverter);

}  // namespace pex_settings_compatibility
