#pragma once
// The work the two disk accounts task converters share: the list of account commands between a
// task record (based on the settings base, the list at +64) and FdeAccountsTask::Settings. The
// converters differ only in their profile and in the serid of their task record.
//
// No plain password reaches the product: the compatible credentials' password is never read,
// and reading leaves it empty; the encrypted password is carried as it is.
#include "schema/gen/schema/encryption.h"
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility::fde_accounts {

// Reads the profile's task record, which must be based on kind's serid.
FdeAccountsTask::Settings GetAccountCommands(ISettingsStorage& storage, const char* profile, bool groupTask);
// Replaces the task record's list of commands; a command that cannot be converted leaves the
// list as it was.
void ApplyAccountCommands(const FdeAccountsTask::Settings& settings, ISettingsStorage& storage, const char* profile,
                          bool groupTask);

}  // namespace pex_settings_compatibility::fde_accounts
