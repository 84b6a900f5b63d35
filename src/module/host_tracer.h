#pragma once
// The host's tracer as the module's objects keep it: taken once from the service locator at
// construction. A host without a tracer is reported once ("m_interface") and the object works on
// without tracing.
#include "zul/host_interfaces.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

zul::interface_ptr_t<zul::ITracer> TakeHostTracer(zul::IServiceLocator* serviceLocator) noexcept;

// The tracer of a holder, null when there is none (never reports).
inline zul::ITracer* TracerOf(const zul::interface_ptr_t<zul::ITracer>& tracer) {
    return tracer ? tracer.raw() : nullptr;
}

}  // namespace pex_settings_compatibility
