#pragma once
// The converter of the settings kind "ids" (0x55b2467a): the intrusion detection of profile "ids"
// (ban of attacking hosts, attack filters, excludes with their ports) and the protection mode of
// profile "MacSpoofingProtection".
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class NetworkThreatProtectionConverter : public ServiceLocatorConverter {
public:
    using Settings = NetworkThreatProtection::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads "ids", then "MacSpoofingProtection", through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes the whole of "ids", then "MacSpoofingProtection", through the modifying access; never
    // saves. excludeIPs is not applied: the product keeps its addresses only in the excludes,
    // which come from excludesWithPorts. A failure leaves what was written so far in the loaded
    // profiles (the caller does not save then); a list that fails while it is built is not
    // assigned.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"ids", "ids", true}, {"MacSpoofingProtection", "MacSpoofingProtection", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkThreatProtectionConverter);

}  // namespace pex_settings_compatibility
