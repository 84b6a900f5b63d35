/*
 * Formats ids, rows and application keys for the trace and writes each line through a stream,
 * after asking the tracer for its level anew.
 */
#include "converters/hips/hips_match_trace.h"

#include <cinttypes>
#include <cstdio>

#include "converters/hips/hips_tree_matchers.h"
#include "zul/trace.h"

namespace pex_settings_compatibility::hips {

bool MatchTracer::Enabled() const { return zul::IsTraceLevelEnabled(m_tracer.raw(), zul::trace_level::kCall); }

void MatchTracer::Line(const std::string& text) const {
    if (!Enabled()) return;
    zul::TraceRecord record;
    // The stream fills the record, so the record is declared first and destroyed last.
    zul::trace_stream_t stream(zul::BeginTraceRecord(&record, m_tracer.raw(), zul::trace_level::kCall));
    stream << "hips_cnv\t" << text.c_str();
}

std::string MatchTracer::Id(std::uint64_t id) {
    char buffer[32];
    // The longest text has 16 hex digits, 21 bytes with the terminator.
    std::snprintf(buffer, sizeof buffer, "(0x%" PRIx64 ")", id);
    return buffer;
}

std::string MatchTracer::Row(std::uint32_t row) { return "[" + std::to_string(row) + "]"; }

std::string MatchTracer::Key(std::uint64_t key) {
    const std::uint32_t application = ApplicationOfKey(key);
    // Group 3 as a whole prints as "[3, -1]".
    return "[" + std::to_string(GroupOfKey(key)) + ", " +
           (application == kWholeGroup ? std::string("-1") : std::to_string(application)) + "]";
}

}  // namespace pex_settings_compatibility::hips
