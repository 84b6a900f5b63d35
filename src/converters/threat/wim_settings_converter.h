#pragma once
// The converter of the settings kind "WIM" (0xff7a5642).
// Its conversion steps are written into the kind's own functors; the class contributes its
// profile list.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class WimSettingsConverter {
public:
    // The root type that the kind's own functors convert.
    using Settings = Wim::Settings;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", true}, {"WimInfoProvider", "wim_info_provider", true}});
    }
};
PEX_SETTINGS_KIND_OF(WimSettingsConverter);

}  // namespace pex_settings_compatibility
