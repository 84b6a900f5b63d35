#pragma once
// The converter of the settings kind "Inventory_Scan" (0x216420bf): the body of the inventory scan
// task, kept in the task's cInventoryScanSettings record.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

class InventoryScanSettingsConverter {
public:
    using Settings = InventoryScan::Settings;

    Settings GetSettings(ISettingsStorage& storage);
    // Never saves. An object type without a product value fails before any field is written.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Inventory_Scan", "inventory", true}});
    }
};
PEX_SETTINGS_KIND_OF(InventoryScanSettingsConverter);

}  // namespace pex_settings_compatibility
