#pragma once
// The converter of the settings kind "SystemIntegrityMonitorOnDemandTask" (0xc5186368): the
// verification mode, kept as the calculation mode of the task profile's integrity task record.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace pex_settings_compatibility {

class SystemIntegrityMonitorOnDemandTaskSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = SystemIntegrityMonitor::OnDemandTask;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityMonitorOnDemandTask", "sim_on_demand", true}});
    }
    // Throws when the task's settings are no integrity task record or the mode has no rule.
    Settings GetSettings(ISettingsStorage& storage);
    // Touches only the calculation mode; a mode without a rule leaves it as it was.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);
};
PEX_SETTINGS_KIND_OF(SystemIntegrityMonitorOnDemandTaskSettingsConverter);

}  // namespace pex_settings_compatibility
