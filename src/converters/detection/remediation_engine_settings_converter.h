#pragma once
// The converter of the settings kind "RemediationEngine" (0x87624fec).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class RemediationEngineSettingsConverter : public ConversionNotBuiltYet<RemediationEngine::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"RemediationEngine", "remediation_engine", true}});
    }
};
PEX_SETTINGS_KIND_OF(RemediationEngineSettingsConverter);

}  // namespace pex_settings_compatibility
