#include "platform/stack_trace.h"

#include <execinfo.h>

#include <algorithm>

namespace platform {

// Not inlined, so that its own frame is always the first one that backtrace reports.
__attribute__((noinline)) std::uint16_t RtlCaptureStackBackTrace(std::uint32_t framesToSkip,
                                                                  std::uint32_t framesToCapture, void** backTrace,
                                                                  std::uint32_t* backTraceHash) {
    if (backTraceHash) *backTraceHash = 0;
    if (!backTrace || framesToCapture == 0) return 0;
    constexpr int kMaxFrames = 256;
    void* frames[kMaxFrames];
    const int captured = backtrace(frames, kMaxFrames);
    // Frame 0 is this function.
    const std::uint64_t first = 1ull + framesToSkip;
    if (captured <= 0 || first >= static_cast<std::uint64_t>(captured)) return 0;
    const std::uint64_t available = static_cast<std::uint64_t>(captured) - first;
    const std::uint64_t n = std::min<std::uint64_t>({available, framesToCapture, 0xffffu});
    std::copy(frames + first, frames + first + n, backTrace);
    return static_cast<std::uint16_t>(n);
}

}  // namespace platform
