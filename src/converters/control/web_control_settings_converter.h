#pragma once
// The converter of the settings kind "WebControl" (0x63e770b7).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class WebControlSettingsConverter : public ConversionNotBuiltYet<WebControl::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"WebControl", "webctl", true}});
    }
};
PEX_SETTINGS_KIND_OF(WebControlSettingsConverter);

}  // namespace pex_settings_compatibility
