#pragma once
// The converter of the settings kind "Edr" (0xac143572).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class EdrSettingsConverter : public ConversionNotBuiltYet<Edr::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Edr", "edr", true},
                                      {"EdrCalivar", "edr_calivar", false},
                                      {"Killchain", "antimalware.killchain.killchain_task", false}});
    }
};
PEX_SETTINGS_KIND_OF(EdrSettingsConverter);

}  // namespace pex_settings_compatibility
