#pragma once
// The availability filter of the supported-settings list over an index of the profile tree:
// the same marks, host calls and failures as MarkAvailableProfiles over the tree
// (module/installed_features.h), with each name or type looked up by hash, so that a list of k
// kinds over a tree of p profiles costs p + k lookups instead of k x p.
//
//   const ProfileTreeIndex index(tree);
//   for (Entry& entry : entries) MarkAvailableProfiles(context, index, entry.dependentProfiles, type);
#include <span>

#include "bridge/dependent_profile.h"
#include "module/installed_features.h"
#include "module/supported_settings_profile_index.h"

namespace pex_settings_compatibility {

void MarkAvailableProfiles(const AvailabilityContext& context, const ProfileTreeIndex& tree,
                           std::span<DependentProfile> profiles, SettingsType type);

}  // namespace pex_settings_compatibility
