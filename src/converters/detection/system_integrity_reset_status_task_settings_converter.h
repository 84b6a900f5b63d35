#pragma once
// The converter of the settings kind "SystemIntegrityResetStatusTask" (0x38d30edf).
// A task kind without a body of its own: the functors convert nothing for it, and the
// kind reads as the default structure of its descriptor.
#include <vector>

#include "converters/converter_support.h"

namespace pex_settings_compatibility {

class SystemIntegrityResetStatusTaskSettingsConverter : public ServiceLocatorConverter {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityResetStatusTask", "sim_reset_status", true}});
    }
};
PEX_SETTINGS_KIND_OF(SystemIntegrityResetStatusTaskSettingsConverter);

}  // namespace pex_settings_compatibility
