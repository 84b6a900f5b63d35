#pragma once
// The converter of the settings kind "Scan_ContextScan" (0x9317f10f).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace pex_settings_compatibility {

class ContextScanSettingsConverter {
public:
    using Settings = ContextScan::Settings;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. A failure
    // leaves what was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Scan_ContextScan", "context_scan", true}});
    }
};
PEX_SETTINGS_KIND_OF(ContextScanSettingsConverter);

}  // namespace pex_settings_compatibility
