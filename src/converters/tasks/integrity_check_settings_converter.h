#pragma once
// The converter of the settings kind "IntegrityCheck" (0x16eaacfe).
// A task kind without a body of its own: the functors convert nothing for it, and the
// kind reads as the default structure of its descriptor.
#include <vector>

#include "converters/converter_support.h"

namespace pex_settings_compatibility {

class IntegrityCheckSettingsConverter {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"IntegrityCheck", "integrity_check", true}});
    }
};
PEX_SETTINGS_KIND_OF(IntegrityCheckSettingsConverter);

}  // namespace pex_settings_compatibility
