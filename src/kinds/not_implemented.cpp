/*
 * Keeps the throw out of line, so callers need no exception header.
 */
#include "kinds/not_implemented.h"

#include "zul/exceptions.h"

namespace pex_settings_compatibility {

void ThrowNotImplemented() { throw zul::RuntimeError(zul::string16_t(u"Not implemented")); }

}  // namespace pex_settings_compatibility
