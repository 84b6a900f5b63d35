// The light agent's profile ("plavo"): the integration server password of its record is kept
// encrypted by the store. Whatever the settings type, the converter gets it readable once the
// profile is loaded; the save encrypts it again with every other sensitive field. A record
// saved before with the password in clear still reads it; the next save protects it.
#include "storage/profile_hooks/profile_hooks.h"

namespace pex_settings_compatibility::profile_hooks {

const ProfileTypeHooks kPlavoProfileHooks = {
    "plavo", &DecryptRecordSecretsOnLoad<&product::cryptoutils::detail::TransformPlavoSettings>, nullptr, true};

}  // namespace pex_settings_compatibility::profile_hooks
