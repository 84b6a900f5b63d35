#pragma once
// The converter of the settings kind "Edr" (0xac143572): the EDR task ("Edr") and, when the
// "EdrCalivar" edition is installed, the kill-chain task ("Killchain"), which follows the EDR
// enabled state.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/edr.h"

namespace pex_settings_compatibility {

class EdrSettingsConverter {
public:
    using Settings = Edr::Settings;

    // Reads the profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profiles through the modifying access; never saves. A failure leaves what
    // was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Edr", "edr", true},
                                      {"EdrCalivar", "edr_calivar", false},
                                      {"Killchain", "antimalware.killchain.killchain_task", false}});
    }
};
PEX_SETTINGS_KIND_OF(EdrSettingsConverter);

}  // namespace pex_settings_compatibility
