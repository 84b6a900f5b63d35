// The light agent's profile ("plavo"): the integration server password of its record is kept
// encrypted by the store. Whatever the settings type, the converter gets it readable once the
// profile is loaded; the save encrypts it again with every other sensitive field. A record
// saved before with the password in clear still reads it; the next save protects it.
#include "storage/profile_hooks/profile_hooks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::profile_hooks {

namespace {

void OnLoad(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t&) {
    zul::SerializableObject* settings = profile.m_data.settings();
    if (!store.encryptor || !settings) return;
    // A password that does not decrypt is emptied for the request and its stored bytes kept for
    // the save; only a record that cannot be walked fails the load.
    ZUL_CHECK_RESULT_AT(kFacadeFile, 0,
                        product::cryptoutils::detail::TransformPlavoSettings(
                            store.serviceLocator, *settings, product::cryptoutils::TransformType::Decrypt,
                            store.encryptor, &store.preservedFor(profile)));
}

}  // namespace

const ProfileTypeHooks kPlavoProfileHooks = {"plavo", &OnLoad, nullptr, true};

}  // namespace pex_settings_compatibility::profile_hooks
