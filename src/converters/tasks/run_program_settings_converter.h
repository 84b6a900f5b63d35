#pragma once
// The converter of the settings kind "RunProgram" (0xb823c531).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

// Built from the service locator like the other response-task converters, which keep it
// without using it.
class RunProgramSettingsConverter : public ServiceLocatorConverter, public ConversionNotBuiltYet<RunProgram::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"RunProgram", "xdr_response_task_type_run_program", true}});
    }
};
PEX_SETTINGS_KIND_OF(RunProgramSettingsConverter);

}  // namespace pex_settings_compatibility
