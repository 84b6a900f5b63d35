#pragma once
// The converter of the settings kind "SystemIntegrityMonitor" (0xad3d1c24): the profile's own
// enabled state, the on-access and on-demand switches and the two monitoring scopes of the
// "SystemIntegrityMonitor" profile, each scope with its file-and-registry rules and its device
// monitoring. The monitoring mode is read from the on-access scope and written into both.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace pex_settings_compatibility {

class SystemIntegrityMonitorSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = SystemIntegrityMonitor::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityMonitor", "sim", true}});
    }
    // Throws when the profile's settings are no system integrity monitor record or a value has
    // no rule; nothing is created, marked or saved.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes every field; stops at the first failure, leaving what was written in the loaded
    // profile (whether it is saved is the caller's matter).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);
};
PEX_SETTINGS_KIND_OF(SystemIntegrityMonitorSettingsConverter);

}  // namespace pex_settings_compatibility
