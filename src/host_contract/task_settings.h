#pragma once
// TaskSettings (structure 0x4ab9be17): the form in which every task kind travels, the task header
// followed by the kind's own structure as an owned any-pointer. Its descriptor is the host's.
#include "host_contract/task_header.h"
#include "meta/any_ptr.h"

namespace pex_settings_compatibility {

inline constexpr zul::types::serid_t kTaskSettingsSerid = 0x4ab9be17;

struct TaskSettings {
    Task::Header header;
    zul::anydescrptr_t settings;
};

}  // namespace pex_settings_compatibility
