#pragma once
// Report-once checks. A failed check raises a continuable report (0x42849FD0 with the checked
// text) the first time it fails at its place and is silent afterwards; execution goes on.
#include <atomic>
#include <cstdint>

#include "zul/result.h"

namespace zul::detail {

// One counter per place in the source. Only a failure touches it. A gate reports once per
// process; the first failure also lists the gate, so that tests can put every fired gate back
// (ResetReportGatesForTesting).
class ReportGate {
public:
    constexpr ReportGate() = default;
    ReportGate(const ReportGate&) = delete;
    ReportGate& operator=(const ReportGate&) = delete;

    // True for the first failure at this place only.
    bool ReportOnce() {
        if (m_count.fetch_add(1, std::memory_order_relaxed) != 0) return false;
        Enlist();
        return true;
    }

private:
    friend void ResetReportGatesForTesting() noexcept;
    // Joins the list of fired gates, once for the gate's lifetime.
    void Enlist() noexcept;

    std::atomic<std::uint32_t> m_count{0};
    std::atomic<bool> m_listed{false};
    ReportGate* m_next = nullptr;
};

// TEST-ONLY. Puts every gate that has fired back to its first state, so that the next failure
// reports again. The library never calls it: its gates are once per process. Tests call it
// between test cases, while no other thread touches a gate.
void ResetReportGatesForTesting() noexcept;

// Raises the report with a static, zero-ended text.
void RaiseAssert(const char* expressionText);
// Raises the report with the code in lowercase hexadecimal, no prefix, no leading zeros.
void RaiseAssertResult(result_t rc);
// Writes rc as RaiseAssertResult does into buffer (at least 9 bytes); returns the length.
std::size_t FormatAssertResult(result_t rc, char* buffer);

// Keeps a failed code for the exception that a throwing check builds afterwards.
inline void StoreResult(result_t& holder, result_t rc) { holder = rc; }

// Gates shared by many places. Inline functions have one static per program, so every use
// of a shared gate, in every translation unit and template instance, counts against one place.
inline ReportGate& ExpressionResultGate() {
    static ReportGate gate;
    return gate;
}

inline void AssertWithGate(ReportGate& gate, bool passed, const char* text) {
    if (!passed && gate.ReportOnce()) RaiseAssert(text);
}

}  // namespace zul::detail

// Declares a gate shared by every place that names it (templates, helpers used from many sites).
#define ZUL_SHARED_GATE(name)                      \
    inline ::zul::detail::ReportGate& name() {     \
        static ::zul::detail::ReportGate gate;     \
        return gate;                               \
    }

// A check with a gate of its own at the place where it is written. Do not use inside templates
// whose instances must share one gate: use ZUL_ASSERT_SHARED with a named gate there.
#define ZUL_ASSERT(expr) ZUL_ASSERT_TEXT(expr, #expr)

// The same with the report text given apart, where the text is not the expression as written.
#define ZUL_ASSERT_TEXT(expr, text)                                                \
    do {                                                                           \
        if (!(expr)) {                                                             \
            static ::zul::detail::ReportGate zul_assert_gate_;                     \
            if (zul_assert_gate_.ReportOnce()) ::zul::detail::RaiseAssert(text);   \
        }                                                                          \
    } while (0)

// A check that reports through a named shared gate, with the text as written.
#define ZUL_ASSERT_SHARED(gate, expr, text) \
    ::zul::detail::AssertWithGate((gate), static_cast<bool>(expr), (text))

// The common verification check: every use shares one gate and reports "expressionResult".
#define ZUL_VERIFY(expr) \
    ::zul::detail::AssertWithGate(::zul::detail::ExpressionResultGate(), static_cast<bool>(expr), "expressionResult")
