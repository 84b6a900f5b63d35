#pragma once
// The body of the task kind "NetworkIsolationStop" (0x59e0cc70): the response that ends the
// isolation.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

class NetworkIsolationStopSettingsConverter {
public:
    using Settings = NetworkIsolationStop::Settings;

    // Reads the task's profile through the storage's reading access.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the task's profile through the modifying access; never saves.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NetworkIsolationStop", "xdr_networkisolation_stop", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkIsolationStopSettingsConverter);

}  // namespace pex_settings_compatibility
