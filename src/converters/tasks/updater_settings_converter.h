#pragma once
// The converter of the settings kind "UpdaterTaskName" (0x5fdce2e7).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class UpdaterSettingsConverter : public ConversionNotBuiltYet<Updater::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Updater", "updater", true}});
    }
};
PEX_SETTINGS_KIND_OF(UpdaterSettingsConverter);

}  // namespace pex_settings_compatibility
