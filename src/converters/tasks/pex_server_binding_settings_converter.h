#pragma once
// The converter of the settings kind "PexServerBinding" (0xb772c078).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class PexServerBindingSettingsConverter : public ConversionNotBuiltYet<PexServerBinding::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"PexServerBinding", "pex_server_binding", true}});
    }
};
PEX_SETTINGS_KIND_OF(PexServerBindingSettingsConverter);

}  // namespace pex_settings_compatibility
