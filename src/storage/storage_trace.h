#pragma once
// One trace line from pieces, for the profile store and the sensitive-data transforms. Nothing
// is formatted when the tracer does not take the level. Secrets never go through here: callers
// pass names, types and result codes only.
#include <cstdint>
#include <cstdio>
#include <utility>

#include "bridge/tessel/string.h"
#include "zul/result_text.h"
#include "zul/trace.h"
#include "zul/types/basic_string.h"

namespace compat_storage {

// A result in the trace form: "0x", eight hexadecimal digits and, when the code has a text, a
// blank and the text in parentheses.
struct TraceResult {
    zul::result_t rc;
};
// A number in decimal.
struct TraceDecimal {
    std::uint64_t value;
};
// The narrow form of a non-secret older-framework string (a profile name or type).
struct TraceName {
    const cStringObj& text;
};

inline void TraceWrite(zul::trace_stream_t& s, const char* text) { s << (text ? text : ""); }
inline void TraceWrite(zul::trace_stream_t& s, const zul::string8_t& text) {
    s.write_padded("", 0, text.data(), text.size());
}
inline void TraceWrite(zul::trace_stream_t& s, TraceDecimal d) { s << std::dec << d.value; }
inline void TraceWrite(zul::trace_stream_t& s, TraceName n) {
    zul::string8_t narrow;
    tessel::ToString8(narrow, n.text);
    TraceWrite(s, narrow);
}
inline void TraceWrite(zul::trace_stream_t& s, TraceResult r) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08x", static_cast<unsigned>(r.rc));
    s << digits;
    const std::uint32_t facility = (static_cast<std::uint32_t>(r.rc) >> 16) & 0x7fff;
    if (facility == 0 || facility == 1) {
        const zul::ResultTextView text = zul::GetSystemResultCodeText(r.rc);
        if (text.length) {
            s << " (";
            s.write_padded("", 0, text.data, text.length);
            s << ")";
        }
    }
}

template <class... Pieces>
void TraceLine(zul::ITracer* tracer, std::uint32_t level, const Pieces&... pieces) noexcept {
    if (!tracer) return;
    try {
        zul::TraceRecord record;
        zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, level);
        if (!open) return;
        zul::trace_stream_t stream(open);
        (TraceWrite(stream, pieces), ...);
    } catch (...) {
        // Tracing never fails its caller.
    }
}

// Starts a scope trace at the call level whose name is the pieces joined (names, never secrets);
// nothing when the tracer does not take the level.
template <class... Texts>
void BeginScope(zul::ScopeTracer& scope, zul::ITracer* tracer, const Texts*... pieces) {
    if (!tracer || !zul::IsTraceLevelEnabled(tracer, zul::trace_level::kCall)) return;
    zul::string16_t name;
    auto add = [&name](const char* text) {
        for (; text && *text; ++text) {
            const char16_t u = static_cast<unsigned char>(*text);
            name.append(&u, 1);
        }
    };
    (add(pieces), ...);
    scope.Begin(zul::interface_ptr_t<zul::ITracer>(tracer), std::move(name));
}

}  // namespace compat_storage
