// Until the statistics conversions arrive, converting fails as not implemented.
#include "manager/not_implemented.h"
#include "manager/statistics/statistics_convert.h"

namespace pex_settings_compatibility::statistics {

void Convert(zul::IServiceLocator*, const zul::anydescrptr_t&, cTaskStatistics&) { ThrowNotImplemented(); }

}  // namespace pex_settings_compatibility::statistics
