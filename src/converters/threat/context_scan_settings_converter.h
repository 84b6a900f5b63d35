#pragma once
// The converter of the settings kind "Scan_ContextScan" (0x9317f10f).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class ContextScanSettingsConverter : public ConversionNotBuiltYet<ContextScan::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Scan_ContextScan", "context_scan", true}});
    }
};
PEX_SETTINGS_KIND_OF(ContextScanSettingsConverter);

}  // namespace pex_settings_compatibility
