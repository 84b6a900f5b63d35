#pragma once
// The converter of the settings kind "DiskAccounts" (0xd132bb71).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class FdeLocalAccountsTaskSettingsConverter : public ConversionNotBuiltYet<FdeAccountsTask::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DiskAccounts", "fde_accounts", true}});
    }
};
PEX_SETTINGS_KIND_OF(FdeLocalAccountsTaskSettingsConverter);

}  // namespace pex_settings_compatibility
