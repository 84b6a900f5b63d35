#pragma once
// The converter of the settings kind "Scan_Objects" (0x9ffcb323): the body of the on-demand scan
// tasks, the start-up scan "Scan_Startup" included, kept in the task's cScanSettings record.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

class ObjectsScanSettingsConverter {
public:
    using Settings = ObjectsScan::Settings;

    // Reads the task's settings record; its inconsistent switches are reported, never refused.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes the settings and the task's level (chosen by the presets, the start-up scan's own
    // presets when the storage's task is "Scan_Startup"; a storage without a task, as the
    // console's, keeps the first level); never saves. A failure leaves what was written so far
    // in the loaded profile (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Scan_Objects", "ods", true}});
    }
};
PEX_SETTINGS_KIND_OF(ObjectsScanSettingsConverter);

}  // namespace pex_settings_compatibility
