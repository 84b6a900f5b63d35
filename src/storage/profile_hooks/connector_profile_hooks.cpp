// The connector and telemetry profiles ("xdr_vemo_connector", "cloud_xdr_connector",
// "edr_telemetry", "edr_telemetry_cloud_xdr", "siem_edr_telemetry") and the NDR connector
// ("ndr_connector"): the client certificate password of their record is kept encrypted by the
// store. Whatever the settings type, the
// converters get it readable once the profile is loaded; the save encrypts it again with every
// other sensitive field.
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
                        product::cryptoutils::detail::TransformConnectorSettings(
                            store.serviceLocator, *settings, product::cryptoutils::TransformType::Decrypt,
                            store.encryptor, &store.preservedFor(profile)));
}

}  // namespace

const ProfileTypeHooks kVemoConnectorProfileHooks = {"xdr_vemo_connector", &OnLoad, nullptr, true};
const ProfileTypeHooks kCloudXdrConnectorProfileHooks = {"cloud_xdr_connector", &OnLoad, nullptr, true};
const ProfileTypeHooks kEdrTelemetryProfileHooks = {"edr_telemetry", &OnLoad, nullptr, true};
const ProfileTypeHooks kEdrTelemetryCloudXdrProfileHooks = {"edr_telemetry_cloud_xdr", &OnLoad, nullptr, true};
const ProfileTypeHooks kSiemTelemetryProfileHooks = {"siem_edr_telemetry", &OnLoad, nullptr, true};
const ProfileTypeHooks kNdrConnectorProfileHooks = {"ndr_connector", &OnLoad, nullptr, true};

}  // namespace pex_settings_compatibility::profile_hooks
