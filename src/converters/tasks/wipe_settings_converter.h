#pragma once
// The converter of the settings kind "Wipe" (0x39a99fee).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class WipeSettingsConverter : public ConversionNotBuiltYet<WipeData::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Wipe", "wipe", true}});
    }
};
PEX_SETTINGS_KIND_OF(WipeSettingsConverter);

}  // namespace pex_settings_compatibility
