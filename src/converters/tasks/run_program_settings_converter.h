#pragma once
// The converter of the settings kind "RunProgram" (0xb823c531).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class RunProgramSettingsConverter : public ConversionNotBuiltYet<RunProgram::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"RunProgram", "xdr_response_task_type_run_program", true}});
    }
};
PEX_SETTINGS_KIND_OF(RunProgramSettingsConverter);

}  // namespace pex_settings_compatibility
