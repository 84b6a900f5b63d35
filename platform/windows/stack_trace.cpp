#include <windows.h>

#include <algorithm>

#include "platform/stack_trace.h"

namespace platform {

// Not inlined, so that its own frame is always the one skipped on top of the caller's count.
__attribute__((noinline)) std::uint16_t RtlCaptureStackBackTrace(std::uint32_t framesToSkip,
                                                                  std::uint32_t framesToCapture, void** backTrace,
                                                                  std::uint32_t* backTraceHash) {
    if (backTraceHash) *backTraceHash = 0;
    if (!backTrace || framesToCapture == 0) return 0;
    if (framesToSkip >= 0xffffu) return 0;
    // The hash is not offered, as on every platform this layer serves.
    return ::RtlCaptureStackBackTrace(framesToSkip + 1, std::min<std::uint32_t>(framesToCapture, 0xffffu), backTrace,
                                      nullptr);
}

}  // namespace platform
