#pragma once
// The converter of the settings kind "SystemIntegrityCreateSnapshotTask" (0x1f85112e): the
// snapshot creation mode, kept as the task mode of the task profile's integrity task record.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace pex_settings_compatibility {

class SystemIntegrityCreateSnapshotTaskSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = SystemIntegrityMonitor::CreateSnapshotTask;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityCreateSnapshotTask", "sim_create_snapshot", true}});
    }
    // Throws when the task's settings are no integrity task record or the mode has no rule.
    Settings GetSettings(ISettingsStorage& storage);
    // Touches only the task mode; a mode without a rule leaves it as it was.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);
};
PEX_SETTINGS_KIND_OF(SystemIntegrityCreateSnapshotTaskSettingsConverter);

}  // namespace pex_settings_compatibility
