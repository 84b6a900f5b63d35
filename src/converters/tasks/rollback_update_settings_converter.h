#pragma once
// The converter of the settings kind "Rollback" (0x5a37dd50).
// The schema does not describe its root structure yet, so its conversion is not built.
#include <vector>

#include "converters/converter_support.h"

namespace pex_settings_compatibility {

class RollbackUpdateSettingsConverter {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Rollback", "rollback", true}});
    }
};
PEX_SETTINGS_KIND_OF(RollbackUpdateSettingsConverter);

}  // namespace pex_settings_compatibility
