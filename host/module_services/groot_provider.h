#pragma once
// The host's Tessel root provider: hands out the root object it was given (the host stand-in's
// TesselRoot). Every call can be made to fail with a chosen result, or to succeed without a root;
// calls are counted. Calls may come from any thread.
#include <atomic>
#include <cstdint>

#include "bridge/messages/groot_provider.h"
#include "host/ref_counted.h"

namespace host::module_services {

class GRootProvider final : public RefCounted<ts_zul::IGRootProvider> {
public:
    explicit GRootProvider(tessel::cRoot* root) : m_root(root) {}

    tERROR GetRoot(tessel::cRoot** out) override;

    void Fail(tERROR rc) { m_fail = rc; }
    // Answers success and hands out null (a host that has no root yet).
    void HandOutNull(bool on) { m_handOutNull = on; }
    std::uint32_t Calls() const { return m_calls; }

private:
    tessel::cRoot* m_root;
    std::atomic<tERROR> m_fail{0};
    std::atomic<bool> m_handOutNull{false};
    std::atomic<std::uint32_t> m_calls{0};
};

}  // namespace host::module_services
