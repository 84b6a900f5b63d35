#pragma once
// The converter of the settings kind "Scan_Objects" (0x9ffcb323).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class ObjectsScanSettingsConverter : public ConversionNotBuiltYet<ObjectsScan::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Scan_Objects", "ods", true}});
    }
};
PEX_SETTINGS_KIND_OF(ObjectsScanSettingsConverter);

}  // namespace pex_settings_compatibility
