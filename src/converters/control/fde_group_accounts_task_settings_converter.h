#pragma once
// The converter of the task kind "DiskGroupAccounts" (0x0c7176d5): the group task twin of
// "DiskAccounts", in the task profile "DiskGroupAccounts".
#include <vector>

#include "converters/control/fde_accounts_task_settings_converter.h"
#include "converters/converter_support.h"
#include "schema/gen/schema/encryption.h"

namespace pex_settings_compatibility {

class FdeGroupAccountsTaskSettingsConverter {
public:
    using Settings = FdeAccountsTask::Settings;

    // As the local accounts task, over its own profile and task record.
    static Settings GetSettings(ISettingsStorage& storage) {
        return fde_accounts::GetAccountCommands(storage, "DiskGroupAccounts", true);
    }
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage) {
        fde_accounts::ApplyAccountCommands(settings, storage, "DiskGroupAccounts", true);
    }

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DiskGroupAccounts", "fde_group_accounts", true}});
    }
};
PEX_SETTINGS_KIND_OF(FdeGroupAccountsTaskSettingsConverter);

}  // namespace pex_settings_compatibility
