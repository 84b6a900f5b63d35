#pragma once
// The two fields of a profile's data that converters map: its enabled state and its security
// level, each with the lock and mandatory bits the profile keeps for it.
#include <cstdint>

#include "bridge/tessel/records.h"
#include "schema/schema_support.h"

namespace pex_settings_compatibility {

// The profile's enabled state (≠ 0) with its flags.
PolicyValue<bool_t> ReadProfileEnabled(const cTmProfileData& data);
// The enabled state (1 or 0), then its flags.
void WriteProfileEnabled(cTmProfileData& data, bool enabled, bool mandatory, bool locked);
// The security level, then its flags.
void WriteProfileLevel(cTmProfileData& data, std::uint32_t level, bool mandatory, bool locked);

}  // namespace pex_settings_compatibility
