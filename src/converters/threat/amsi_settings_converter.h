#pragma once
// The converter of the settings kind "AMSI" (0x339e619d).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class AmsiSettingsConverter : public ConversionNotBuiltYet<AMSI::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"AMSI", "amsi", true}});
    }
};
PEX_SETTINGS_KIND_OF(AmsiSettingsConverter);

}  // namespace pex_settings_compatibility
