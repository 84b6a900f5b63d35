#pragma once
// The converter of the settings kind "KeyboardAuthorization" (0x0caf9927).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class KeyboardAuthorizationSettingsConverter : public ConversionNotBuiltYet<KeyboardAuthorization::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"KeyboardAuthorization", "keyboard_authorization", true}});
    }
};
PEX_SETTINGS_KIND_OF(KeyboardAuthorizationSettingsConverter);

}  // namespace pex_settings_compatibility
