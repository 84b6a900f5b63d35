#pragma once
// The converter of the settings kind "KillProcess" (0x6ecf4c31): one process by its image file and
// its id. The identity's flags are never read or written; an id outside 32 bits is refused in
// both directions (a negative pid would be stored as a number above 0xFFFFFFFF).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

// Built from the service locator like the other response-task converters, which keep it
// without using it.
class KillProcessSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = KillProcess::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the profile's record through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile's record through the modifying access; never saves. Fields written
    // before a failure stay written in the record that the storage holds.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"KillProcess", "xdr_response_task_type_kill_process", true}});
    }
};
PEX_SETTINGS_KIND_OF(KillProcessSettingsConverter);

}  // namespace pex_settings_compatibility
