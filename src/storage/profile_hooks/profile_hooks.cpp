/*
 * Finds the hooks for a profile by comparing its component type with the rows the units define,
 * and turns task-manager codes into the framework results that the hooks' checks take.
 */
#include "storage/profile_hooks/profile_hooks.h"

#include "bridge/tessel_result.h"

namespace pex_settings_compatibility::profile_hooks {

namespace {
// One row per profile type with hooks; a type appears once.
const ProfileTypeHooks* const kProfileTypeHooks[] = {
    &kProductProfileHooks,
    &kUpdaterProfileHooks,
    &kWimInfoProviderProfileHooks,
    &kStandaloneSandboxProfileHooks,
    &kVemoConnectorProfileHooks,
    &kCloudXdrConnectorProfileHooks,
    &kEdrTelemetryProfileHooks,
    &kEdrTelemetryCloudXdrProfileHooks,
    &kSiemTelemetryProfileHooks,
    &kNdrConnectorProfileHooks,
    &kPlavoProfileHooks,
};
}  // namespace

const ProfileTypeHooks* FindProfileTypeHooks(const cTmProfile& profile) {
    // The scan stops at the first match, so a second row with the same type would never run.
    for (const ProfileTypeHooks* hooks : kProfileTypeHooks)
        if (profile.m_base.m_componentType == hooks->profileType) return hooks;
    return nullptr;
}

zul::result_t Mapped(tERROR e) { return ts_zul::TesselErrorToZulResult(e); }

}  // namespace pex_settings_compatibility::profile_hooks
