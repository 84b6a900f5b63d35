/*
 * Stores the host's locator first and then looks the tracer up through it, so the order of the two
 * members matters.
 */
#include "manager/service_locator_and_tracer.h"

namespace compatibility_layer {

namespace {
// Both assertions in the constructor share this gate instead of counting as two places.
ZUL_SHARED_GATE(ServiceLocatorAndTracerGate)  // "m_interface"
}

ServiceLocatorAndTracer::ServiceLocatorAndTracer(zul::IServiceLocator* serviceLocator)
    : m_serviceLocator(serviceLocator) {
    ZUL_ASSERT_SHARED(ServiceLocatorAndTracerGate(), static_cast<bool>(m_serviceLocator), "m_interface");
    zul::GetInterface(m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw(), m_tracer);
    ZUL_ASSERT_SHARED(ServiceLocatorAndTracerGate(), static_cast<bool>(m_tracer), "m_interface");
}

}  // namespace compatibility_layer
