#pragma once
// The converter of the task kind "DiskAccounts" (0xd132bb71): commands on the accounts that may
// unlock a disk encrypted by the product, in the local task profile "DiskAccounts".
#include <vector>

#include "converters/control/fde_accounts_task_settings_converter.h"
#include "converters/converter_support.h"
#include "schema/gen/schema/encryption.h"

namespace pex_settings_compatibility {

class FdeLocalAccountsTaskSettingsConverter {
public:
    using Settings = FdeAccountsTask::Settings;

    // A missing or foreign task record fails with zul::CheckFailedException; an operation or
    // password type without a table row fails the call.
    static Settings GetSettings(ISettingsStorage& storage) {
        return fde_accounts::GetAccountCommands(storage, "DiskAccounts", false);
    }
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage) {
        fde_accounts::ApplyAccountCommands(settings, storage, "DiskAccounts", false);
    }

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DiskAccounts", "fde_accounts", true}});
    }
};
PEX_SETTINGS_KIND_OF(FdeLocalAccountsTaskSettingsConverter);

}  // namespace pex_settings_compatibility
