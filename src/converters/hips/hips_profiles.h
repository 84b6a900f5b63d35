#pragma once
// The profiles of the firewall and HIPS kinds, looked up in two steps: HasProfile first, and only
// then the storage's reading or modifying access, so that a missing profile is never created
// nor marked as touched.
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility::hips {

inline constexpr char kFirewallProfile[] = "Firewall";
inline constexpr char kHipsTaskProfile[] = "HipsTask";
inline constexpr char kHipsProfile[] = "Hips";
inline constexpr char kHipsProductProfile[] = "HipsProduct";
inline constexpr char kNetWatchProfile[] = "NetWatch";

// The profile's data record, or null when the storage has no such profile.
inline const cTmProfileData* FindProfileForReading(const ISettingsStorage& storage, const char* name) {
    const zul::string8_t key(name);
    if (!storage.HasProfile(key)) return nullptr;
    return &storage[key].m_data;
}
inline cTmProfileData* FindProfileForChange(ISettingsStorage& storage, const char* name) {
    const zul::string8_t key(name);
    if (!storage.HasProfile(key)) return nullptr;
    return &storage[key].m_data;
}

}  // namespace pex_settings_compatibility::hips
