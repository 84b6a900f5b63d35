#pragma once
// The store's quirks by profile type: when it has loaded a profile, and before it writes one back,
// the store runs the hooks of the profile's type ("Product", "updater", ...). Each type's hooks
// are one small unit (<type>_profile_hooks.cpp) with one row in the table (profile_hooks.cpp);
// a quirk for a profile type touches that type's unit only.
#include <cstdint>
#include <functional>

#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "host_contract/host_services.h"
#include "storage/product_cryptoutils.h"
#include "storage/save_rollback.h"
#include "host_contract/settings_storage.h"
#include "zul/exceptions.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::profile_hooks {

// What the hooks may use of the store that runs them.
struct ProfileHookContext {
    zul::IServiceLocator* serviceLocator;
    zul::ITracer* tracer;  // null when the host gave none
    SettingsType settingsType;
    tessel::cTaskManager* taskManager;
    ISettingsStringEncryptor* encryptor;
    IUiDataProtector* uiDataProtector;  // not null for SettingsType::UI
    // The sensitive data that the store preserves for one of its profiles, made at first use.
    std::function<product::cryptoutils::PreservedSensitiveData&(const cTmProfile&)> preservedFor;
    // The rollback of the save that runs a save hook (null for a load hook): a hook that writes
    // beside the profile notes there what it overwrites and writes through it, so that a failed
    // save puts it back.
    SaveRollback* rollback = nullptr;
};

// After the store has loaded profile (name: the profile's own name, narrow).
using LoadHook = void (*)(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t& name);
// Before the store encrypts profile's sensitive fields and writes it back; preserved is what its
// sensitive fields were loaded from.
using SaveHook = void (*)(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t& name,
                          product::cryptoutils::PreservedSensitiveData& preserved);

// The hooks of one profile type; either may be null.
struct ProfileTypeHooks {
    const char* profileType;
    LoadHook onLoad;
    SaveHook onSave;
    // The load hook only makes the profile's secrets readable: it runs over the data of a
    // protection level as well, which the task manager hands out as stored.
    bool onLevelData = false;
};

// The row for the profile's type (its m_base.m_componentType), or null when the type has no hooks.
const ProfileTypeHooks* FindProfileTypeHooks(const cTmProfile& profile);

// One row per unit.
extern const ProfileTypeHooks kProductProfileHooks;
extern const ProfileTypeHooks kUpdaterProfileHooks;
extern const ProfileTypeHooks kWimInfoProviderProfileHooks;
extern const ProfileTypeHooks kStandaloneSandboxProfileHooks;
// The connector and telemetry profile types share one unit (connector_profile_hooks.cpp).
extern const ProfileTypeHooks kVemoConnectorProfileHooks;
extern const ProfileTypeHooks kCloudXdrConnectorProfileHooks;
extern const ProfileTypeHooks kEdrTelemetryProfileHooks;
extern const ProfileTypeHooks kEdrTelemetryCloudXdrProfileHooks;
extern const ProfileTypeHooks kSiemTelemetryProfileHooks;
extern const ProfileTypeHooks kNdrConnectorProfileHooks;
extern const ProfileTypeHooks kPlavoProfileHooks;

// Shared by the hooks: where their checks report from, as the store's own checks do, and the
// name their load traces carry.
inline constexpr char kFacadeFile[] = "compatibility_layer/sources/lib/legacy_settings_facade";
inline constexpr char kLoadHookName[] = "[pex_settings_compatibility::LegacySettingsFacade::CustomizeProfileOnLoad] ";

// A task-manager result as a framework result.
zul::result_t Mapped(tERROR e);

// The transform of the secrets one kind of record holds (product_cryptoutils.h).
using RecordSecretsTransform = zul::result_t (*)(zul::IServiceLocator*, zul::SerializableObject&,
                                                 product::cryptoutils::TransformType, ISettingsStringEncryptor*,
                                                 product::cryptoutils::PreservedSensitiveData*);

// The load hook of a profile whose record keeps its secrets encrypted by the store: whatever the
// settings type, the converters get them readable once the profile is loaded, and the save
// encrypts them again with every other sensitive field. A secret that does not decrypt is emptied
// for the request and its stored bytes kept for the save; only a record that cannot be walked
// fails the load.
template <RecordSecretsTransform Transform>
void DecryptRecordSecretsOnLoad(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t&) {
    zul::SerializableObject* settings = profile.m_data.settings();
    if (!store.encryptor || !settings) return;
    ZUL_CHECK_RESULT_AT(kFacadeFile, 0,
                        Transform(store.serviceLocator, *settings, product::cryptoutils::TransformType::Decrypt,
                                  store.encryptor, &store.preservedFor(profile)));
}

}  // namespace pex_settings_compatibility::profile_hooks
