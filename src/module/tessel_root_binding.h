#pragma once
// Binding the older framework's root object (g_root) once for the process, through the host's
// root provider. Every factory request runs it first: until one binding succeeds, each request
// tries again. Safe from any thread: concurrent first bindings store the same root atomically.
#include "zul/host_interfaces.h"
#include "zul/result.h"

namespace pex_settings_compatibility {

// 0 when the root is bound (now or before). Otherwise the failure of the provider's lookup or of
// its root getter, traced at the failure level with the prefix "groot_initializer\t" through the
// locator's tracer; a provider that answers success without a root fails as well, and g_root
// stays unbound. Never throws.
zul::result_t BindTesselRoot(zul::IServiceLocator* serviceLocator) noexcept;

}  // namespace pex_settings_compatibility
