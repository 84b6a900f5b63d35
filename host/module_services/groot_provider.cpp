/*
 * Counts each call before anything can fail it, and reports a set failure ahead of a null out.
 */
#include "host/module_services/groot_provider.h"

namespace host::module_services {

tERROR GRootProvider::GetRoot(tessel::cRoot** out) {
    ++m_calls;
    if (const tERROR rc = m_fail.load()) return rc;
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = m_handOutNull ? nullptr : m_root;
    return tessel::errOK;
}

}  // namespace host::module_services
