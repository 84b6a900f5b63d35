#pragma once
// Continuable operating-system exceptions (RaiseException) in place of Windows structured
// exceptions. The library raises them to report failed checks; whatever the host installs as a
// sink receives them and execution always continues afterwards.
#include <cstdint>
#include <functional>

namespace platform {

using ULONG_PTR = std::uintptr_t;

// Report code of a failed framework check: one argument, the address of a zero-ended text.
inline constexpr std::uint32_t kCheckReportCode = 0x42849FD0u;
// Report code of the older framework's assertion: no arguments.
inline constexpr std::uint32_t kTesselAssertCode = 0x42849FC0u;

struct RaisedException {
    std::uint32_t code;
    std::uint32_t flags;
    std::uint32_t argumentCount;
    const ULONG_PTR* arguments;
};

// A process-wide sink; the default one ignores every report. Returns the previous sink.
using ExceptionSink = std::function<void(const RaisedException&)>;
ExceptionSink SetExceptionSink(ExceptionSink sink);

// Hands the exception to the sink and returns: every exception raised here is continuable.
void RaiseException(std::uint32_t code, std::uint32_t flags, std::uint32_t argumentCount,
                    const ULONG_PTR* arguments);

}  // namespace platform
