#pragma once
// One entry of a settings type's supported list: a kind's settings id and the product profiles
// that the converter serving it in that type reads and writes, in the converter's order.
#include "bridge/dependent_profile.h"
#include "meta/descriptors.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

struct SupportedSettingsEntry {
    zul::types::serid_t id = 0;
    zul::types::vector_t<DependentProfile> dependentProfiles;
};

}  // namespace pex_settings_compatibility
