#pragma once
// The host's policy-state service (0x972e09ff): answers the state a test sets (0: a policy is in
// force; the default 1: none) or the failure it injects, and counts the questions.
#include <atomic>
#include <cstdint>

#include "host/ref_counted.h"
#include "host_contract/settings_by_level_policy_state.h"

namespace host::manager {

class PolicyState final : public RefCounted<compatibility_layer::IPolicyState> {
public:
    zul::result_t Reserved3() override { return zul::eNotImplemented; }
    zul::result_t GetPolicyState(std::uint32_t* state) override;

    void SetState(std::uint32_t state) { m_state = state; }
    // Every call answers rc (0: off) and leaves the state unwritten.
    void Fail(zul::result_t rc) { m_fail = rc; }
    std::uint32_t Calls() const { return m_calls; }

private:
    std::atomic<std::uint32_t> m_state{1};
    std::atomic<zul::result_t> m_fail{0};
    std::atomic<std::uint32_t> m_calls{0};
};

}  // namespace host::manager
