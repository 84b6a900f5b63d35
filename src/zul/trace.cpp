/*
 * Builds trace lines directly in a buffer that the tracer lends through a TraceRecord.
 * BeginTraceRecord opens the record, a trace_stream_t formats into it, and the stream's destructor
 * commits the line. Output gets its place from allocate, which asks the tracer for a larger buffer
 * when the line outgrows the current one. The record has to outlive its stream, since growing and
 * committing both go through it. ScopeTracer uses this path for a begin and an end line, and
 * format_target lets the general text writers use the same stream.
 */
#include "zul/trace.h"

#include <cstring>
#include <limits>
#include <string>

#include "zul/checks.h"
#include "zul/text/string_conversions.h"

namespace zul {

TraceRecord* BeginTraceRecord(TraceRecord* record, ITracer* tracer, std::uint32_t level) {
    if (!tracer || !record) return nullptr;
    // Cleared first, so that the test after the call sees only a buffer lent by this call.
    record->buffer = nullptr;
    const result_t rc = tracer->BeginRecord(level, record, trace_stream_t::InitialCapacity);
    if (rc != sOk || record->buffer == nullptr) return nullptr;
    // The stream needs the tracer later for growing and committing, so it is stored once the
    // record is known to be open.
    record->tracer = tracer;
    return record;
}

bool IsTraceLevelEnabled(ITracer* tracer, std::uint32_t level) {
    // A null record with capacity 0 only asks about the level; no buffer is borrowed, so nothing
    // has to be committed.
    return tracer && tracer->BeginRecord(level, nullptr, 0) == eTraceLevelOk;
}

trace_stream_t::trace_stream_t(TraceRecord* record)
    : m_record(record), m_base(record ? record->buffer : nullptr) {}

trace_stream_t::~trace_stream_t() {
    m_base = nullptr;
    if (!m_record || !m_record->buffer) return;
    char* buffer = m_record->buffer;
    // The record lets go of the buffer before the tracer gets it back, so a record already
    // committed is not committed again.
    m_record->buffer = nullptr;
    if (m_record->tracer) m_record->tracer->CommitRecord(buffer, m_length);
}

char* trace_stream_t::allocate(std::uint64_t n) {
    if (!m_record || !m_record->tracer) return nullptr;
    const std::uint64_t newLength = m_length + n;
    // A sum smaller than the old length means that the 64-bit addition wrapped around.
    if (newLength < m_length) return nullptr;
    if (newLength > m_capacity) {
        const std::uint64_t doubled = m_capacity > std::numeric_limits<std::uint64_t>::max() / 2
                                          ? std::numeric_limits<std::uint64_t>::max()
                                          : m_capacity * 2;
        // Doubling keeps the number of growths low, but one large piece can ask for more: at
        // length 500 and capacity 512, 100 more bytes give 1024, while 2000 more give 2500.
        const std::uint64_t newCapacity = newLength > doubled ? newLength : doubled;
        ZUL_ASSERT(newCapacity >= InitialCapacity);
        // No text is copied here, so the stream relies on the tracer to carry the line over into
        // the larger buffer.
        const result_t rc = m_record->tracer->BeginRecord(1000, m_record, newCapacity);
        if (rc == sOk && m_record->buffer != nullptr) {
            m_capacity = newCapacity;
        } else {
            // After a failed growth the length starts again at zero, so the destructor does not
            // commit a count for text that is gone.
            m_length = 0;
            m_capacity = 0;
        }
        m_base = m_record->buffer;
        if (m_length + n > m_capacity) return nullptr;
        // The text gathered so far may have been dropped by a failed growth.
        char* place = m_base + m_length;
        m_length += n;
        return place;
    }
    if (!m_base) return nullptr;
    char* place = m_base + m_length;
    m_length = newLength;
    return place;
}

void trace_stream_t::WriteFill(std::uint64_t n) {
    if (n == 0) return;
    if (char* p = allocate(n)) std::memset(p, static_cast<unsigned char>(m_fill), n);
}

void trace_stream_t::write_padded(const char* prefix, std::uint64_t prefixLength, const char* text,
                                  std::uint64_t textLength) {
    const std::uint64_t content = prefixLength + textLength;
    const std::uint64_t pad =
        (m_width > 0 && static_cast<std::uint64_t>(m_width) > content) ? static_cast<std::uint64_t>(m_width) - content : 0;
    auto put = [this](const char* s, std::uint64_t n) {
        // The prefix may be null when its length is 0, and memcpy must not be given a null
        // pointer.
        if (n == 0) return;
        if (char* p = allocate(n)) std::memcpy(p, s, n);
    };
    // With width 8, prefix "0x" and text "1f" the pad is 4: left gives "0x1f    ", internal "0x
    // 1f", and anything else "    0x1f".
    const std::uint32_t adjust = m_flags & adjustfield;
    if (adjust == left) {
        put(prefix, prefixLength);
        put(text, textLength);
        WriteFill(pad);
    } else if (adjust == internal) {
        put(prefix, prefixLength);
        WriteFill(pad);
        put(text, textLength);
    } else {
        WriteFill(pad);
        put(prefix, prefixLength);
        put(text, textLength);
    }
    // As with standard streams, a width applies to one item only.
    m_width = 0;
}

namespace {

// Has to agree with what the writing pass of WriteUtf16 produces; the last result, 1, stands for
// the '?' written in place of a value that EncodeUtf8 refuses.
std::size_t Utf8Length(char32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    if (c < 0x110000) return 4;
    return 1;
}

}  // namespace

// Measures the UTF-8 length first and writes in a second pass, so the text needs a single allocate
// and is written whole or not at all. Internal adjustment pads in front, as right does.
void trace_stream_t::WriteUtf16(const char16_t* text, std::uint64_t length) {
    if (!text) length = 0;
    const std::uint64_t pad =
        (m_width > 0 && static_cast<std::uint64_t>(m_width) > length) ? static_cast<std::uint64_t>(m_width) - length : 0;
    const bool leftAdjusted = (m_flags & adjustfield) == left;
    if (!leftAdjusted) WriteFill(pad);
    const char16_t* end = text + length;
    std::uint64_t total = 0;
    for (const char16_t* p = text; p < end;) {
        char32_t c = 0;
        p += text::DecodeUtf16(p, end, c);
        total += Utf8Length(c);
    }
    if (total != 0) {
        if (char* out = allocate(total)) {
            char* const outEnd = out + total;
            for (const char16_t* p = text; p < end;) {
                char32_t c = 0;
                p += text::DecodeUtf16(p, end, c);
                char bytes[4];
                std::size_t n = text::EncodeUtf8(c, bytes);
                if (n == 0) {
                    bytes[0] = '?';
                    n = 1;
                }
                // Keeps the copy inside the allocated bytes even if the two passes should
                // disagree.
                if (static_cast<std::size_t>(outEnd - out) < n) break;
                std::memcpy(out, bytes, n);
                out += n;
            }
        }
    }
    if (leftAdjusted) WriteFill(pad);
    m_width = 0;
}

trace_stream_t& trace_stream_t::operator<<(const char* s) {
    if (!s) s = "(null)";
    write_padded(nullptr, 0, s, std::strlen(s));
    return *this;
}

void trace_stream_t::WriteUnsigned(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::uint32_t base = m_flags & basefield;
    const unsigned radix = base == oct ? 8 : base == hex ? 16 : 10;
    // The longest case is octal: a 64-bit value takes at most 22 digits. They are filled in from
    // the end, and the do loop gives zero its one digit.
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = kDigits[value % radix];
        value /= radix;
    } while (value != 0);
    const char* prefix = nullptr;
    std::uint64_t prefixLength = 0;
    if (m_flags & showbase) {
        if (radix == 8) {
            prefix = "0";
            prefixLength = 1;
        } else if (radix == 16) {
            prefix = "0x";
            prefixLength = 2;
        }
    }
    // The prefix is passed apart from the digits so that internal adjustment can put the fill
    // between them.
    write_padded(prefix, prefixLength, p, static_cast<std::uint64_t>(end - p));
}

trace_stream_t& trace_stream_t::operator<<(std::uint32_t value) {
    WriteUnsigned(value);
    return *this;
}

trace_stream_t& trace_stream_t::operator<<(std::uint64_t value) {
    WriteUnsigned(value);
    return *this;
}

trace_stream_t& trace_stream_t::operator<<(std::int32_t value) {
    const std::uint32_t base = m_flags & basefield;
    if (base == oct || base == hex || value >= 0) {
        // Converted to 32 bits before widening, so -1 in hexadecimal prints as ffffffff and not as
        // 16 digits.
        WriteUnsigned(static_cast<std::uint32_t>(value));
        return *this;
    }
    static constexpr char kDigits[] = "0123456789";
    // Negated as unsigned, because the smallest value has no positive counterpart in 32 bits; it
    // gives 2147483648 here.
    std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(value);
    char digits[12];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = kDigits[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    write_padded("-", 1, p, static_cast<std::uint64_t>(end - p));
    return *this;
}

trace_stream_t& trace_stream_t::operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    // This stream is not a std::ios_base, so manipulators are recognized by address. The group's
    // bits are cleared before one is set, which keeps a single base, adjustment or float format
    // active.
    if (manipulator == &std::hex)
        m_flags = (m_flags & ~basefield) | hex;
    else if (manipulator == &std::oct)
        m_flags = (m_flags & ~basefield) | oct;
    else if (manipulator == &std::dec)
        m_flags = (m_flags & ~basefield) | dec;
    else if (manipulator == &std::showbase)
        m_flags |= showbase;
    else if (manipulator == &std::left)
        m_flags = (m_flags & ~adjustfield) | left;
    else if (manipulator == &std::right)
        m_flags = (m_flags & ~adjustfield) | right;
    else if (manipulator == &std::internal)
        m_flags = (m_flags & ~adjustfield) | internal;
    else if (manipulator == &std::fixed)
        m_flags = (m_flags & ~floatfield) | fixed;
    else if (manipulator == &std::scientific)
        m_flags = (m_flags & ~floatfield) | scientific;
    return *this;
}

trace_stream_t& WriteInterfaceId(trace_stream_t& stream, const std::uint32_t& id) {
    // A width set on the stream is used up by "iid:", because write_padded resets it.
    stream << "iid:" << "0x";
    text::detail::write_unsigned(stream, text::kHex32Spec, id, 16, static_cast<const char*>(nullptr), 0);
    return stream;
}

std::wostream& WriteUtf8(std::wostream& stream, const char* text, std::size_t length) {
    // Whatever the conversion leaves in the string is written, a failed conversion included.
    zul::detail::sso_string_t<char16_t> units;
    static_cast<void>(text::NarrowToUtf16(types::range_t<const char*>(text, text ? length : 0), units));
    // Units are widened one by one, so a surrogate pair stays two elements even where wchar_t
    // could hold the whole code point.
    std::wstring wide(units.data(), units.data() + units.size());
    stream.write(wide.data(), static_cast<std::streamsize>(wide.size()));
    return stream;
}

void ScopeTracer::Begin(interface_ptr_t<ITracer>&& tracer, string16_t&& name) {
    // Tracer and name must both be in place before the begin line, since WriteLine stays silent
    // when either is missing.
    m_tracer = std::move(tracer);
    if (m_name)
        *m_name = std::move(name);
    else
        m_name.emplace(std::move(name));
    WriteLine(" begin");
}

ScopeTracer::~ScopeTracer() { WriteLine(" end"); }

void ScopeTracer::WriteLine(const char* suffix) noexcept {
    // The destructor calls this too, and an exception leaving a noexcept function would end the
    // program, so a failed line is dropped.
    try {
        if (!m_name || !m_tracer) return;
        TraceRecord record;
        if (!BeginTraceRecord(&record, m_tracer.get(), trace_level::kCall)) return;
        // Declared after the record and so destroyed before it; the line is committed when this
        // block ends.
        trace_stream_t stream(&record);
        static detail::ReportGate initializedGate;
        detail::AssertWithGate(initializedGate, this->m_name.has_value(), "this->m_initialized");
        stream.WriteUtf16(m_name->data(), m_name->size());
        stream << suffix;
    } catch (...) {
    }
}

}  // namespace zul

namespace zul::text::detail {

void format_target<zul::trace_stream_t>::append(zul::trace_stream_t& stream, const char* units, std::size_t n) {
    if (n == 0) return;
    if (char* place = stream.allocate(n)) std::memcpy(place, units, n);
}

std::size_t format_target<zul::trace_stream_t>::pad(zul::trace_stream_t& stream, std::size_t n, std::uint32_t fill) {
    // Returns the units really written: 0 when the fill does not narrow to one byte or no room is
    // left, otherwise n.
    char byte = 0;
    if (n == 0 || !NarrowFill(fill, byte)) return 0;
    char* place = stream.allocate(n);
    if (!place) return 0;
    std::memset(place, static_cast<unsigned char>(byte), n);
    return n;
}

}  // namespace zul::text::detail
