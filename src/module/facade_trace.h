#pragma once
// Trace lines of the facade and its wrapper: pieces joined on one line, with the forms the
// facade's traces use (ids in eight hexadecimal digits, settings types in decimal, 16-bit text
// as UTF-8). Nothing is formatted when the tracer does not take the level; tracing never throws.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "storage/storage_trace.h"
#include "zul/trace.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

// The level of failures that a caller expects (an unsupported kind, a missing policy).
inline constexpr std::uint32_t kExpectedFailureTraceLevel = 500;

// A settings id as "0x" and eight lower-case hexadecimal digits.
struct TraceSettingsId {
    std::uint32_t id;
};
// 16-bit text written as UTF-8.
struct TraceText16 {
    const zul::string16_t& text;
};

inline void TraceWrite(zul::trace_stream_t& s, TraceSettingsId id) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08x", static_cast<unsigned>(id.id));
    s << digits;
}
inline void TraceWrite(zul::trace_stream_t& s, TraceText16 t) { s.WriteUtf16(t.text.data(), t.text.size()); }

using compat_storage::TraceDecimal;
using compat_storage::TraceLine;
using compat_storage::TraceResult;

// "0x" and eight lower-case hexadecimal digits, for scope names.
struct HexId {
    explicit HexId(std::uint32_t id) { std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(id)); }
    char text[16];
};
// A number in decimal, for scope names.
struct DecimalText {
    explicit DecimalText(std::uint32_t value) { std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value)); }
    char text[16];
};

}  // namespace pex_settings_compatibility
