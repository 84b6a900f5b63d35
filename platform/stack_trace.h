#pragma once
// RtlCaptureStackBackTrace over the C library's backtrace: return addresses of the calling
// thread, innermost first, the frame of this function itself not counted.
#include <cstdint>

namespace platform {

// Fills at most framesToCapture addresses after skipping framesToSkip frames; returns how many
// were written. The hash is not computed: when given it is set to 0.
std::uint16_t RtlCaptureStackBackTrace(std::uint32_t framesToSkip, std::uint32_t framesToCapture, void** backTrace,
                                       std::uint32_t* backTraceHash);

using RtlCaptureStackBackTraceFn = std::uint16_t (*)(std::uint32_t, std::uint32_t, void**, std::uint32_t*);

}  // namespace platform
