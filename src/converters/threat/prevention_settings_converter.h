#pragma once
// The converter of the settings kind "PreventionTask" (0x53f7ade7): the objects the prevention
// task blocks by hash or path mask, its work mode, and the task profile's enabled state.
#include <vector>

#include "converters/converter_support.h"
#include "product/threat/prevention_records.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class PreventionSettingsConverter {
public:
    using Settings = Prevention::Settings;

    // Reads the declared profile through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profile through the modifying access; never saves. The blocked
    // objects are replaced only once every rule converted: a failing rule leaves the old list.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"PreventionTask", "app_ctrl.prevention.PreventionTask", true}});
    }
};
PEX_SETTINGS_KIND_OF(PreventionSettingsConverter);

// One blocked object as a compatible rule (an all-zero hash reads as an empty vector).
Prevention::PreventionRule ToPreventionRule(const product::prevention::BlockedObject& object);
// One compatible rule as a new blocked object; a hash vector neither empty nor of the hash's
// size fails with "blob and hash sizes are not equal".
product::prevention::BlockedObject ToBlockedObject(const Prevention::PreventionRule& rule);

}  // namespace pex_settings_compatibility
