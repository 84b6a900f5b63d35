/*
 * Counts each question first, then lets an injected failure win over the null check and the
 * answer.
 */
#include "host/manager/policy_state.h"

namespace host::manager {

zul::result_t PolicyState::GetPolicyState(std::uint32_t* state) {
    ++m_calls;
    if (const zul::result_t rc = m_fail.load(); rc != 0) return rc;
    if (!state) return zul::eInvalidArgument;
    *state = m_state;
    return zul::sOk;
}

}  // namespace host::manager
