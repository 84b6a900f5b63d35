#pragma once
// The converter of the settings kind "RunProgram" (0xb823c531): the program, its command line and
// working directory, 8-bit texts kept byte for byte.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

// Built from the service locator like the other response-task converters, which keep it
// without using it.
class RunProgramSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = RunProgram::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the profile's record through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile's record through the modifying access; never saves. Fields written
    // before a failure stay written in the record that the storage holds.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"RunProgram", "xdr_response_task_type_run_program", true}});
    }
};
PEX_SETTINGS_KIND_OF(RunProgramSettingsConverter);

}  // namespace pex_settings_compatibility
