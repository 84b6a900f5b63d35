#pragma once
// The descriptor of the schedule's user data (ScheduleUserData, structure 0x082a4191), which the
// host's meta-info provider answers for the structure id; the library renders and reads the
// user data's JSON text by it (storage/schedule_user_data.h).
#include "host_contract/task_header.h"
#include "meta/descriptors.h"

namespace pex_settings_compatibility {

inline constexpr zul::types::serid_t kScheduleUserDataSerid = 0x082a4191;

// The JSON keys of the two members, as the descriptor names them.
inline constexpr char kScheduleUserDataAutorandomizationKey[] = "useAutorandomization";
inline constexpr char kScheduleUserDataExtraKey[] = "extra";

// The descriptor the host's meta-info provider answers for kScheduleUserDataSerid.
extern const zul::StructDescriptor kScheduleUserDataDescriptor;

}  // namespace pex_settings_compatibility
