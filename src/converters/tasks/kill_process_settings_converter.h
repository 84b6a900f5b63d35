#pragma once
// The converter of the settings kind "KillProcess" (0x6ecf4c31).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class KillProcessSettingsConverter : public ServiceLocatorConverter,
                                     public ConversionNotBuiltYet<KillProcess::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"KillProcess", "xdr_response_task_type_kill_process", true}});
    }
};
PEX_SETTINGS_KIND_OF(KillProcessSettingsConverter);

}  // namespace pex_settings_compatibility
