#include "storage/kept_profile_set.h"

#include <algorithm>

namespace pex_settings_compatibility {

namespace {

// std::string_view compares as unsigned bytes (char_traits<char>::compare is memcmp), a prefix first.
bool NameLess(const KeptProfile& a, const KeptProfile& b) { return std::string_view(a.name) < std::string_view(b.name); }

}  // namespace

KeptProfileSet::KeptProfileSet(const std::vector<const KeptProfiles*>& listed) {
    std::size_t count = 0;
    for (const KeptProfiles* profiles : listed) count += profiles->size();
    m_byName.reserve(count);
    for (const KeptProfiles* profiles : listed) m_byName.insert(m_byName.end(), profiles->begin(), profiles->end());
    // Stable: of the listings of one name the first stays in front, and unique keeps it.
    std::stable_sort(m_byName.begin(), m_byName.end(), NameLess);
    m_byName.erase(std::unique(m_byName.begin(), m_byName.end(),
                               [](const KeptProfile& a, const KeptProfile& b) { return a.name == b.name; }),
                   m_byName.end());
}

const KeptProfile* KeptProfileSet::Find(std::string_view name) const {
    const auto at = std::lower_bound(m_byName.begin(), m_byName.end(), name,
                                     [](const KeptProfile& p, std::string_view n) { return std::string_view(p.name) < n; });
    return at != m_byName.end() && at->name == name ? &*at : nullptr;
}

}  // namespace pex_settings_compatibility
