#pragma once
// The conversion of task statistics between the compatible structures and the older
// framework's records.
#include "meta/any_ptr.h"
#include "zul/host_interfaces.h"

struct cTaskStatistics;

namespace pex_settings_compatibility::statistics {

// Writes the compatible statistics structure into record: the common header always, the kind's
// own fields when a converter of its serid is registered. Catches nothing.
void Convert(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& statistics, cTaskStatistics& record);

}  // namespace pex_settings_compatibility::statistics
