#pragma once
// The converter of the settings kind "NdrConnector" (0xd6003da1).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class NdrConnectorSettingsConverter : public ConversionNotBuiltYet<NdrConnector::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"NdrConnector", "ndr_connector", true}});
    }
};
PEX_SETTINGS_KIND_OF(NdrConnectorSettingsConverter);

}  // namespace pex_settings_compatibility
