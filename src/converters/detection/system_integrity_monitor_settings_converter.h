#pragma once
// The converter of the settings kind "SystemIntegrityMonitor" (0xad3d1c24).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class SystemIntegrityMonitorSettingsConverter : public ServiceLocatorConverter,
                                                public ConversionNotBuiltYet<SystemIntegrityMonitor::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityMonitor", "sim", true}});
    }
};
PEX_SETTINGS_KIND_OF(SystemIntegrityMonitorSettingsConverter);

}  // namespace pex_settings_compatibility
