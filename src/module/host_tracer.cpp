/*
 * Fetches the host's tracer; a null locator or a failed lookup yields an empty holder, reported
 * through a gate that all calls share.
 */
#include "module/host_tracer.h"

#include "zul/checks.h"

namespace pex_settings_compatibility {

namespace {
ZUL_SHARED_GATE(HostTracerGate)
}

zul::interface_ptr_t<zul::ITracer> TakeHostTracer(zul::IServiceLocator* serviceLocator) noexcept {
    zul::interface_ptr_t<zul::ITracer> tracer;
    if (serviceLocator) {
        void** slot = tracer.put();
        // Drops whatever a failed call left in the slot.
        if (zul::Failed(serviceLocator->GetInterface(zul::ITracer::kIid, 0, slot))) *slot = nullptr;
    }
    ZUL_ASSERT_SHARED(HostTracerGate(), static_cast<bool>(tracer), "m_interface");
    return tracer;
}

}  // namespace pex_settings_compatibility
