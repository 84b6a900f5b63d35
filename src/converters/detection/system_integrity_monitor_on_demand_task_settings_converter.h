#pragma once
// The converter of the settings kind "SystemIntegrityMonitorOnDemandTask" (0xc5186368).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class SystemIntegrityMonitorOnDemandTaskSettingsConverter
    : public ServiceLocatorConverter,
      public ConversionNotBuiltYet<SystemIntegrityMonitor::OnDemandTask> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityMonitorOnDemandTask", "sim_on_demand", true}});
    }
};
PEX_SETTINGS_KIND_OF(SystemIntegrityMonitorOnDemandTaskSettingsConverter);

}  // namespace pex_settings_compatibility
