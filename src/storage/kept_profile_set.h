#pragma once
// The profiles every kind of one settings type declares, each name once: fixed for the process,
// so it is built once and shared by the profile stores of that type's requests. Admitting them
// then costs a request nothing; a store makes a profile's record only when it is used. Kept in
// standard strings: nothing of it counts against the library's heap.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pex_settings_compatibility {

struct KeptProfile {
    std::string name;
    std::string type;
    bool required;
};
using KeptProfiles = std::vector<KeptProfile>;

class KeptProfileSet {
public:
    // profiles in the order the kinds list them: the first listing of a name gives its record.
    explicit KeptProfileSet(const std::vector<const KeptProfiles*>& listed);

    // The profile of exactly this name (bytes, case included), or null.
    const KeptProfile* Find(std::string_view name) const;
    std::size_t Size() const { return m_byName.size(); }
    // In the unsigned byte order of names, a prefix before the longer name.
    const KeptProfiles& ByName() const { return m_byName; }

private:
    KeptProfiles m_byName;
};

}  // namespace pex_settings_compatibility
