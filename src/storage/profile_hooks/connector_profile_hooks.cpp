// The connector and telemetry profiles ("xdr_vemo_connector", "cloud_xdr_connector",
// "edr_telemetry", "edr_telemetry_cloud_xdr", "siem_edr_telemetry") and the NDR connector
// ("ndr_connector"): the client certificate password of their record is kept encrypted by the
// store. Whatever the settings type, the
// converters get it readable once the profile is loaded; the save encrypts it again with every
// other sensitive field.
#include "storage/profile_hooks/profile_hooks.h"

namespace pex_settings_compatibility::profile_hooks {

namespace {

constexpr LoadHook kOnLoad = &DecryptRecordSecretsOnLoad<&product::cryptoutils::detail::TransformConnectorSettings>;

}  // namespace

const ProfileTypeHooks kVemoConnectorProfileHooks = {"xdr_vemo_connector", kOnLoad, nullptr, true};
const ProfileTypeHooks kCloudXdrConnectorProfileHooks = {"cloud_xdr_connector", kOnLoad, nullptr, true};
const ProfileTypeHooks kEdrTelemetryProfileHooks = {"edr_telemetry", kOnLoad, nullptr, true};
const ProfileTypeHooks kEdrTelemetryCloudXdrProfileHooks = {"edr_telemetry_cloud_xdr", kOnLoad, nullptr, true};
const ProfileTypeHooks kSiemTelemetryProfileHooks = {"siem_edr_telemetry", kOnLoad, nullptr, true};
const ProfileTypeHooks kNdrConnectorProfileHooks = {"ndr_connector", kOnLoad, nullptr, true};

}  // namespace pex_settings_compatibility::profile_hooks
