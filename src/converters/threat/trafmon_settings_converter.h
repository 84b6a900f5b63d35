#pragma once
// The converter of the settings kind "MonitoredPorts" (0x44e2b601).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class TrafficMonitorSettingsConverter {
public:
    using Settings = TrafficMonitorSettings::Settings;

    // Borrowed for the call: no reference of its own.
    explicit TrafficMonitorSettingsConverter(zul::IServiceLocator* serviceLocator) noexcept
        : m_serviceLocator(serviceLocator) {}

    // Reads "Product" and, when it exists, "TrafficMonitor" through the reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes the traffic limiting switch of "Product" and, when "TrafficMonitor" exists, the rest;
    // never saves. A failure leaves what was written so far in the loaded profiles.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Product", "Product", true}, {"TrafficMonitor", "mc_tm", false}});
    }

private:
    zul::IServiceLocator* m_serviceLocator;
};
PEX_SETTINGS_KIND_OF(TrafficMonitorSettingsConverter);

}  // namespace pex_settings_compatibility
