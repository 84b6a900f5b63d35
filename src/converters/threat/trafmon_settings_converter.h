#pragma once
// The converter of the settings kind "MonitoredPorts" (0x44e2b601).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class TrafficMonitorSettingsConverter : public ConversionNotBuiltYet<TrafficMonitorSettings::Settings> {
public:
    // Borrowed for the call: no reference of its own.
    explicit TrafficMonitorSettingsConverter(zul::IServiceLocator* serviceLocator) noexcept
        : m_serviceLocator(serviceLocator) {}

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", true}, {"TrafficMonitor", "mc_tm", false}});
    }

private:
    zul::IServiceLocator* m_serviceLocator;
};
PEX_SETTINGS_KIND_OF(TrafficMonitorSettingsConverter);

}  // namespace pex_settings_compatibility
