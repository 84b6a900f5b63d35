// The "am.standalone_sandbox_task" profile: its server's client key-store password is kept
// encrypted by the store. Whatever the settings type, the converters get it readable once the
// profile is loaded; the save encrypts it again with every other sensitive field.
#include "storage/profile_hooks/profile_hooks.h"

namespace pex_settings_compatibility::profile_hooks {

const ProfileTypeHooks kStandaloneSandboxProfileHooks = {
    "am.standalone_sandbox_task",
    &DecryptRecordSecretsOnLoad<&product::cryptoutils::detail::TransformSandboxServerSettings>, nullptr, true};

}  // namespace pex_settings_compatibility::profile_hooks
