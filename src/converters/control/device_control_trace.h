#pragma once
// What both directions of device control share besides the tables: the one-line traces made of
// a function's name, a text and a number, and the tracer check of each conversion function.
#include <cstdint>
#include <optional>

#include "zul/exceptions.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/trace.h"

namespace pex_settings_compatibility::device_control {

using Tracer = zul::interface_ptr_t<zul::ITracer>;

// The qualified names that trace lines begin with: helpers of the converter's own unit, and the
// conversions of single trusted devices and principals.
inline constexpr char kNs[] = "pex_settings_compatibility::`anonymous-namespace'::";
inline constexpr char kTryConvert[] = "pex_settings_compatibility::TryConvert";

// One line at level: prefix, function and text one after the other, then the number in decimal
// when given. A line that cannot be written is no failure of the conversion.
inline void Trace(const Tracer& tracer, std::uint32_t level, const char* prefix, const char* function,
                  const char* text, std::optional<std::int64_t> number = std::nullopt) {
    try {
        zul::TraceRecord record;
        zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer.empty() ? nullptr : tracer.get(), level);
        if (!open) return;
        zul::trace_stream_t stream(open);
        stream << prefix << function << text;
        if (number) {
            if (*number < 0) stream << "-";
            stream << static_cast<std::uint64_t>(*number < 0 ? -*number : *number);
        }
    } catch (...) {
    }
}

// Every conversion function refuses to run without a tracer; all of them share one report.
inline void RequireTracer(const Tracer& tracer, const char* source, int line) {
    ZUL_CHECK_AT(source, line, !tracer.empty());
}

}  // namespace pex_settings_compatibility::device_control
