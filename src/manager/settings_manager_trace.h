#pragma once
// The settings manager's trace lines: one record at level 700 per line, built only when the
// tracer takes that level, each beginning with the bracketed method name and a blank. Settings
// ids are written as "0x" and eight lower-case hexadecimal digits; a structure as "struct = ",
// its name and serid, "; data = " and its dump through SerializeSettingsForTrace, or the
// sensitive-data text where the caller withholds the dump.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "meta/any_ptr.h"
#include "meta/descriptors.h"
#include "zul/host_interfaces.h"
#include "zul/trace.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::manager_trace {

inline constexpr std::uint32_t kLevel = zul::trace_level::kCall;

void WriteText(zul::trace_stream_t& stream, const char* text, std::size_t length);
inline void WriteText(zul::trace_stream_t& stream, const char* text) { WriteText(stream, text, std::strlen(text)); }
inline void WriteText(zul::trace_stream_t& stream, const zul::string8_t& text) {
    WriteText(stream, text.data(), text.size());
}
// "0x" and exactly eight lower-case hexadecimal digits.
void WriteId(zul::trace_stream_t& stream, std::uint32_t id);

// Writes one line: "[<qualified method>] " and whatever write(stream) adds. write runs only when
// the tracer takes the level; what it throws leaves (after the record is given back).
template <class Write>
void TraceLine(zul::ITracer* tracer, const char* method, Write&& write) {
    if (!zul::IsTraceLevelEnabled(tracer, kLevel)) return;
    zul::TraceRecord record;
    if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, kLevel)) {
        zul::trace_stream_t stream(open);
        WriteText(stream, "[");
        WriteText(stream, method);
        WriteText(stream, "] ");
        write(stream);
    }
}

// A copy of application settings (serid 0x1d3e35bd) whose proxy password is one byte, 1 when a
// password was set and 0 when it was empty; the copy's password bytes are wiped before they are
// let go. Any other structure gives an empty pointer: it is dumped as it is.
zul::anydescrptr_t ReducedApplicationSettingsCopy(zul::IServiceLocator* serviceLocator,
                                                  const zul::anydescrptr_t& settings);

// "struct = <name> (0x<serid>); data = " and the dump of settings (of the reduced copy for the
// application settings), or the sensitive-data text when withholdData is set.
zul::string8_t StructureText(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                             bool withholdData = false);

}  // namespace pex_settings_compatibility::manager_trace
