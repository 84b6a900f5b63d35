#pragma once
// The host's optional trace-permission service (0x2b6ab0fb): answers what a test sets (0 allows
// tracing the data asked about) and keeps the questions it was asked, in order.
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/ref_counted.h"
#include "host_contract/trace_permission.h"

namespace host::manager {

class TracePermission final : public RefCounted<pex_settings_compatibility::ITracePermission> {
public:
    std::uint32_t IsTraceForbidden(std::uint32_t what) override;

    void Answer(std::uint32_t answer);
    std::vector<std::uint32_t> Questions() const;

private:
    mutable std::mutex m_mutex;
    std::uint32_t m_answer = 1;
    std::vector<std::uint32_t> m_questions;
};

}  // namespace host::manager
