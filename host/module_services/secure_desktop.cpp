/*
 * Records each confirmation request, then answers it as a test has set.
 */
#include "host/module_services/secure_desktop.h"

namespace host::module_services {

zul::result_t SecureDesktop::Confirm(compatibility_layer::SecureDesktopRequest& request, std::uint8_t* allowed) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back({request.settings, request.serid});
    // A failing call is already recorded, but writes neither the context nor the answer.
    if (m_fail) return m_fail;
    if (m_context) {
        // Each request carries its own reference.
        m_context->AddRef();
        request.context = m_context;
    }
    *allowed = m_allow ? 1 : 0;
    return zul::sOk;
}

std::vector<SecureDesktop::Request> SecureDesktop::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

}  // namespace host::module_services
