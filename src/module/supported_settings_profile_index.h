#pragma once
// The product's profile tree as the supported-settings filter searches it: every name taken in
// one pass, so that each kind's profiles are looked up by hash instead of walking the tree once
// per profile. Answers as the tree's own searches do (a name as the task manager compares names,
// case-folded by the host; a type exactly); the tree must outlive the index and stay unchanged
// while it is used. Building it allocates one array for the whole tree, not one key per profile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/tessel/records.h"
#include "module/installed_features.h"

namespace pex_settings_compatibility {

class ProfileTreeIndex final : public ProfileLookup {
public:
    explicit ProfileTreeIndex(cTmProfileTree& tree);

    // Whether the tree (the root included) holds a profile of this name, as
    // cTmProfileTree::FindProfile(name, 1) finds one: a null or empty name matches any profile.
    bool HasName(const char* name) const override;
    // Whether some profile of the tree (the root included) has exactly this type.
    bool HasType(std::string_view type) const override;

private:
    cTmProfileTree& m_tree;
    // Profiles whose names are plain ASCII, by the hash of the name in lower case, ascending:
    // the host's comparison folds case, so only these can equal an ASCII name, and it decides
    // among those of the same hash.
    std::vector<std::pair<std::uint64_t, cTmProfileTree*>> m_asciiNames;
    // Profiles whose names hold other characters: compared by the host one by one (rare).
    std::vector<cTmProfileTree*> m_otherNames;
    // The types, taken on the first question (only task kinds ask).
    mutable std::optional<std::unordered_set<std::string>> m_types;
};

}  // namespace pex_settings_compatibility
