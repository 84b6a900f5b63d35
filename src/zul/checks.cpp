#include "zul/checks.h"

#include "platform/os_exception.h"

namespace zul::detail {

namespace {
// Every gate that has fired at least once; gates are never destroyed before the process ends
// (they are statics), so the list holds no dangling entry while tests run.
std::atomic<ReportGate*> g_firedGates{nullptr};
}  // namespace

void ReportGate::Enlist() noexcept {
    if (m_listed.exchange(true, std::memory_order_acq_rel)) return;
    ReportGate* head = g_firedGates.load(std::memory_order_relaxed);
    do {
        m_next = head;
    } while (!g_firedGates.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void ResetReportGatesForTesting() noexcept {
    for (ReportGate* gate = g_firedGates.load(std::memory_order_acquire); gate != nullptr; gate = gate->m_next)
        gate->m_count.store(0, std::memory_order_relaxed);
}

void RaiseAssert(const char* expressionText) {
    const platform::ULONG_PTR argument = reinterpret_cast<platform::ULONG_PTR>(expressionText);
    platform::RaiseException(platform::kCheckReportCode, 0, 1, &argument);
}

std::size_t FormatAssertResult(result_t rc, char* buffer) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char reversed[8];
    std::size_t n = 0;
    for (result_t v = rc; v != 0; v >>= 4) reversed[n++] = kDigits[v & 0xf];
    for (std::size_t i = 0; i < n; ++i) buffer[i] = reversed[n - 1 - i];
    buffer[n] = '\0';
    return n;
}

void RaiseAssertResult(result_t rc) {
    // Built on the stack so that a report works while memory is exhausted.
    char text[9];
    FormatAssertResult(rc, text);
    RaiseAssert(text);
}

}  // namespace zul::detail
