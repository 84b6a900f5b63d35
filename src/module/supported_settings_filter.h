#pragma once
// The narrowing of a settings manager's list of kinds to those the machine really has, over any
// entry type with `dependentProfiles` (the supported-settings entry of the settings manager):
//
//   AppendSupportedEntries(context, tree, managerEntries, type, out);
//   if (type == SettingsType::LocalTask && IsLightAgentMode(sl)) RemoveLocalUpdaterEntry(out);
#include <span>
#include <utility>

#include "bridge/dependent_profile.h"
#include "module/installed_features.h"
#include "module/supported_settings_profile_index.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

// Marks the profiles of every entry, then moves the supported entries, in order, to the end of
// out. A failure while marking leaves out as it was. The tree is indexed once for all entries.
template <class Entry>
void AppendSupportedEntries(const AvailabilityContext& context, cTmProfileTree& tree,
                            zul::types::vector_t<Entry>& entries, SettingsType type, zul::types::vector_t<Entry>& out) {
    const ProfileTreeIndex index(tree);
    std::size_t supported = 0;
    for (Entry& entry : entries) {
        std::span<DependentProfile> profiles(entry.dependentProfiles.data(), entry.dependentProfiles.size());
        MarkAvailableProfiles(context, index, profiles, type);
        if (IsSupported(profiles)) ++supported;
    }
    out.reserve(out.size() + supported);
    for (Entry& entry : entries) {
        if (IsSupported(std::span<const DependentProfile>(entry.dependentProfiles.data(), entry.dependentProfiles.size())))
            out.push_back(std::move(entry));
    }
}

// Removes the first entry (only that one) of the local update task; whether one was removed.
template <class Entry>
bool RemoveLocalUpdaterEntry(zul::types::vector_t<Entry>& entries) {
    std::size_t found = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& profiles = entries[i].dependentProfiles;
        if (IsLocalUpdaterKind(std::span<const DependentProfile>(profiles.data(), profiles.size()))) {
            found = i;
            break;
        }
    }
    if (found == entries.size()) return false;
    zul::types::vector_t<Entry> kept(entries.get_allocator());
    kept.reserve(entries.size() - 1);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i != found) kept.push_back(std::move(entries[i]));
    entries.swap(kept);
    return true;
}

}  // namespace pex_settings_compatibility
