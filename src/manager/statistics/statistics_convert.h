#pragma once
// Task statistics between the task manager's records and the layer structures that consoles and
// the web API see. Each direction looks the converter up in its read-only registry (built into
// the library, see statistics_registry.h); a record type or serid without a converter still
// converts its common header.
//
// Neither direction catches anything: the caller (the facade, the settings manager's
// ConvertStatistics) turns what is thrown into its result.
#include "meta/any_ptr.h"
#include "product/statistics/statistics_records.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::statistics {

// The layer structure of a statistics record, owned with its descriptor and the host's
// allocator. Throws zul::GetInterfaceException without a tracer or an allocator, and what the
// meta-info lookup throws when the host does not describe the layer serid.
zul::anydescrptr_t Convert(zul::IServiceLocator* serviceLocator, const cTaskStatistics& from);

// Writes the layer structure into the record (the settings manager's ConvertStatistics, traced
// through the manager's locator). A structure of a serid without a converter writes only its
// common header. Throws zul::ResultCodeException 0x80000046 for an any-pointer that holds no
// structure, and zul::exception "Containted serializable doesn`t match the requested one" when
// the structure or the record is not of the kind its converter expects; the record is left as it
// was in both cases.
void Convert(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& from, cTaskStatistics& to);

}  // namespace pex_settings_compatibility::statistics
