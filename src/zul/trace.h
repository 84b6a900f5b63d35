#pragma once
// Tracing: one line at a time into a record buffer lent by the host's tracer. The stream grows
// the record through the tracer, formats numbers and texts by its own flags, and hands the line
// back when it is closed.
#include <cstddef>
#include <cstdint>
#include <ios>
#include <optional>
#include <ostream>

#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/text/format.h"
#include "zul/types/basic_string.h"

namespace zul {

namespace trace_level {
inline constexpr std::uint32_t kException = 300;
inline constexpr std::uint32_t kCall = 700;
inline constexpr std::uint32_t kDetail = 800;
}  // namespace trace_level

// Opens a record for one line at level: null when there is no tracer, the level is not traced or
// the tracer lent no buffer.
TraceRecord* BeginTraceRecord(TraceRecord* record, ITracer* tracer, std::uint32_t level);

// Whether the tracer traces level (asked before building costly text).
bool IsTraceLevelEnabled(ITracer* tracer, std::uint32_t level);

class trace_stream_t {
public:
    static constexpr std::uint64_t InitialCapacity = 512;
    // The standard stream flag values.
    static constexpr std::uint32_t skipws = 0x0001;
    static constexpr std::uint32_t showbase = 0x0008;
    static constexpr std::uint32_t left = 0x0040;
    static constexpr std::uint32_t right = 0x0080;
    static constexpr std::uint32_t internal = 0x0100;
    static constexpr std::uint32_t adjustfield = 0x01C0;
    static constexpr std::uint32_t dec = 0x0200;
    static constexpr std::uint32_t oct = 0x0400;
    static constexpr std::uint32_t hex = 0x0800;
    static constexpr std::uint32_t basefield = 0x0E00;
    static constexpr std::uint32_t scientific = 0x1000;
    static constexpr std::uint32_t fixed = 0x2000;
    static constexpr std::uint32_t floatfield = 0x3000;

    // A null record gives a stream that writes and commits nothing.
    explicit trace_stream_t(TraceRecord* record);
    // Commits the line to the tracer (a line of length 0 too).
    ~trace_stream_t();
    trace_stream_t(const trace_stream_t&) = delete;
    trace_stream_t& operator=(const trace_stream_t&) = delete;

    // Room for n more bytes, growing the record through the tracer; null when there is none.
    char* allocate(std::uint64_t n);
    // Prefix and text, filled up to the width in the adjustment of the flags; the width becomes 0.
    void write_padded(const char* prefix, std::uint64_t prefixLength, const char* text, std::uint64_t textLength);
    // UTF-16 text written as UTF-8; the width counts UTF-16 units.
    void WriteUtf16(const char16_t* text, std::uint64_t length);

    std::uint32_t flags() const { return m_flags; }
    void flags(std::uint32_t f) { m_flags = f; }
    std::int64_t width() const { return m_width; }
    void width(std::int64_t w) { m_width = w; }
    char fill() const { return m_fill; }
    void fill(char c) { m_fill = c; }
    std::uint64_t length() const { return m_length; }
    std::uint64_t capacity() const { return m_capacity; }

    trace_stream_t& operator<<(const char* s);
    trace_stream_t& operator<<(std::uint32_t value);
    trace_stream_t& operator<<(std::uint64_t value);
    trace_stream_t& operator<<(std::int32_t value);
    // hex, oct, dec, showbase, left, right, internal, fixed, scientific change the flags; any other
    // manipulator is ignored and never called.
    trace_stream_t& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

private:
    void WriteUnsigned(std::uint64_t value);
    void WriteFill(std::uint64_t n);

    TraceRecord* m_record;
    char* m_base;
    std::uint64_t m_capacity = InitialCapacity;
    std::uint64_t m_length = 0;
    std::uint32_t m_flags = skipws | dec;
    std::int64_t m_precision = 6;
    std::int64_t m_width = 0;
    char m_fill = ' ';
};

}  // namespace zul

namespace zul::text::detail {

// The trace stream as an 8-bit target of the text writers: pieces and fill go through the
// stream's allocate; a fill that is not exactly one byte writes nothing.
template <>
struct format_target<zul::trace_stream_t> {
    using unit = char;
    static void append(zul::trace_stream_t& stream, const char* units, std::size_t n);
    static std::size_t pad(zul::trace_stream_t& stream, std::size_t n, std::uint32_t fill);
};

}  // namespace zul::text::detail

namespace zul {

// "iid:0x" and the id as exactly 8 lowercase hexadecimal digits.
trace_stream_t& WriteInterfaceId(trace_stream_t& stream, const std::uint32_t& id);

// 8-bit text converted to UTF-16 (whatever the conversion gives) and written unit by unit.
std::wostream& WriteUtf8(std::wostream& stream, const char* text, std::size_t length);

// Writes "<name> begin" when a named scope starts and "<name> end" when it ends, at the call
// level. A scope whose name was never set writes neither line; tracing never throws out of it.
class ScopeTracer {
public:
    ScopeTracer() = default;
    ScopeTracer(interface_ptr_t<ITracer>&& tracer, string16_t&& name) { Begin(std::move(tracer), std::move(name)); }
    ScopeTracer(const ScopeTracer&) = delete;
    ScopeTracer& operator=(const ScopeTracer&) = delete;
    ~ScopeTracer();

    // Names the scope (for callers that build the name only when the level is traced) and
    // writes the begin line.
    void Begin(interface_ptr_t<ITracer>&& tracer, string16_t&& name);

private:
    void WriteLine(const char* suffix) noexcept;

    std::optional<string16_t> m_name;
    interface_ptr_t<ITracer> m_tracer;
};

}  // namespace zul
