#pragma once
// The part that the settings manager and the facades share: the host's service locator, held
// with a reference, and the host's tracer taken through it. Building it fails with
// zul::GetInterfaceException when the host has no tracer, and then holds nothing; ending it
// releases the tracer, then the locator.
#include "zul/host_interfaces.h"
#include "zul/object.h"

namespace compatibility_layer {

class ServiceLocatorAndTracer {
public:
    // A null locator is reported once ("m_interface") and then fails the tracer lookup.
    explicit ServiceLocatorAndTracer(zul::IServiceLocator* serviceLocator);
    ServiceLocatorAndTracer(const ServiceLocatorAndTracer&) = delete;
    ServiceLocatorAndTracer& operator=(const ServiceLocatorAndTracer&) = delete;

    // Borrowed pointers, valid while the part lives.
    zul::IServiceLocator* ServiceLocator() const { return m_serviceLocator.get(); }
    zul::ITracer* Tracer() const { return m_tracer.get(); }

private:
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
};

}  // namespace compatibility_layer
