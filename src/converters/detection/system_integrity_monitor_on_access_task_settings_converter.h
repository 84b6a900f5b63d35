#pragma once
// The converter of the settings kind "SystemIntegrityMonitorOnAccessTask" (0x3414cafa).
// A task kind without a body of its own: the functors convert nothing for it, and the
// kind reads as the default structure of its descriptor.
#include <vector>

#include "converters/converter_support.h"

namespace pex_settings_compatibility {

class SystemIntegrityMonitorOnAccessTaskSettingsConverter : public ServiceLocatorConverter {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityMonitorOnAccessTask", "sim_on_access", true}});
    }
};
PEX_SETTINGS_KIND_OF(SystemIntegrityMonitorOnAccessTaskSettingsConverter);

}  // namespace pex_settings_compatibility
