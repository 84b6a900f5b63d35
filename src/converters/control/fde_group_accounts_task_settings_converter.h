#pragma once
// The converter of the settings kind "DiskGroupAccounts" (0x0c7176d5).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class FdeGroupAccountsTaskSettingsConverter : public ConversionNotBuiltYet<FdeAccountsTask::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DiskGroupAccounts", "fde_group_accounts", true}});
    }
};
PEX_SETTINGS_KIND_OF(FdeGroupAccountsTaskSettingsConverter);

}  // namespace pex_settings_compatibility
