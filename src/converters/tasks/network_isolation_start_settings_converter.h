#pragma once
// The body of the task kind "NetworkIsolationStart" (0x89621cce): the response that asked for
// the isolation, its duration and what stays reachable meanwhile.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

class NetworkIsolationStartSettingsConverter : public AllocatorServiceLocatorConverter {
public:
    using Settings = NetworkIsolationStart::Settings;
    using AllocatorServiceLocatorConverter::AllocatorServiceLocatorConverter;

    // Reads the task's profile through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the task's profile through the modifying access; never saves. The task is
    // marked started on every apply.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NetworkIsolationStart", "xdr_networkisolation_start", true}});
    }
};
PEX_SETTINGS_KIND_OF(NetworkIsolationStartSettingsConverter);

}  // namespace pex_settings_compatibility
