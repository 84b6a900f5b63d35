/*
 * Records each question and returns the set answer under one mutex, so askers and the test may run
 * on different threads; Questions hands out a copy.
 */
#include "host/manager/trace_permission.h"

namespace host::manager {

std::uint32_t TracePermission::IsTraceForbidden(std::uint32_t what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_questions.push_back(what);
    return m_answer;
}

void TracePermission::Answer(std::uint32_t answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
}

std::vector<std::uint32_t> TracePermission::Questions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_questions;
}

}  // namespace host::manager
