#pragma once
// What a request of one settings type needs of the type's unfiltered supported list: each kind of
// the chain with its converter's profiles, in chain order, and every kind's profiles each name
// once, the first kind that lists a name giving its record. Fixed for the process, so it is built
// once and shared.
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/kept_profile_set.h"

namespace pex_settings_compatibility {

struct KeptSupportedProfiles {
    struct Kind {
        std::uint32_t id;
        KeptProfiles profiles;
    };
    std::vector<Kind> kinds;
    std::shared_ptr<const KeptProfileSet> set;
};

}  // namespace pex_settings_compatibility
