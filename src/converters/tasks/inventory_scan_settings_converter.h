#pragma once
// The converter of the settings kind "Inventory_Scan" (0x216420bf).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class InventoryScanSettingsConverter : public ConversionNotBuiltYet<InventoryScan::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Inventory_Scan", "inventory", true}});
    }
};
PEX_SETTINGS_KIND_OF(InventoryScanSettingsConverter);

}  // namespace pex_settings_compatibility
