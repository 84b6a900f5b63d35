#pragma once
// What one facade call opens: the host's task manager and the profile store of the call, over
// the dependent profiles of every kind that the call's settings manager lists (a profile that
// several kinds list is admitted once).
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

#include "bridge/tessel/task_manager.h"
#include "storage/legacy_settings_facade.h"
#include "zul/host_interfaces.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

// The task manager of the host. A failing lookup of the provider or a failing GetTaskManager
// throws zul::CheckResultFailedException; a null task manager throws zul::CheckFailedException
// (after reporting 0x8000004b once).
tessel::cTaskManager* GetHostTaskManager(zul::IServiceLocator* serviceLocator);

// The profiles of every entry, each name once (the first entry that lists it gives its record).
template <class Entry>
AllowedProfiles CollectDependentProfiles(const zul::types::vector_t<Entry>& entries) {
    AllowedProfiles profiles;
    for (const Entry& entry : entries)
        // try_emplace: a name already admitted builds no node (emplace would copy name and record first).
        for (const DependentProfile& profile : entry.dependentProfiles) profiles.try_emplace(profile.name, profile);
    return profiles;
}

// The same set taken from a list the caller no longer needs: each admitted record is moved in
// rather than copied (its name is still copied for the key); what is left of entries is unspecified.
template <class Entry>
AllowedProfiles CollectDependentProfiles(zul::types::vector_t<Entry>&& entries) {
    AllowedProfiles profiles;
    for (Entry& entry : entries)
        for (DependentProfile& profile : entry.dependentProfiles) {
            const auto at = profiles.lower_bound(profile.name);
            if (at != profiles.end() && !profiles.key_comp()(profile.name, at->first)) continue;
            // The key is built before the record is moved: a pair constructs first, then second.
            profiles.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(profile.name),
                                  std::forward_as_tuple(std::move(profile)));
        }
    return profiles;
}

// The store of one settings call, which takes over profiles: no task records; write says whether
// the call modifies.
std::unique_ptr<LegacySettingsFacade> MakeCallStorage(zul::IServiceLocator* serviceLocator, SettingsType type,
                                                      AllowedProfiles profiles, tessel::cTaskManager* tm,
                                                      bool write, std::uint32_t level);
// The same over the kept profiles of every kind of type (shared, not copied).
std::unique_ptr<LegacySettingsFacade> MakeCallStorage(zul::IServiceLocator* serviceLocator, SettingsType type,
                                                      std::shared_ptr<const KeptProfileSet> profiles,
                                                      tessel::cTaskManager* tm, bool write, std::uint32_t level);

}  // namespace pex_settings_compatibility
