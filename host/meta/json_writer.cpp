/*
 * Turns a sequence of events into JSON text, with a stack of open levels deciding the commas, the
 * line breaks and which event may come next. A value passes BeforeValue, is appended to m_pending
 * and ends in Pass, which empties that buffer into the stream once it has grown large; Finish and
 * the destructor empty what remains. Keys and strings go through the quoting functions at the top,
 * which also work without a writer. A failure of the stream is remembered, and later events then
 * add no text. The factory at the end checks its arguments before it creates a writer.
 */
#include "host/meta/json_writer.h"

#include <json/writer.h>

#include <charconv>
#include <cstring>

#include "host/meta/json_text_rules.h"

namespace host {

namespace {

// Text gathered before it goes to the stream: large enough that the stream sees few writes.
constexpr std::size_t kPassSize = 64 * 1024;

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscape(std::string& out, std::uint32_t unit) {
    const char escape[6] = {'\\', 'u', kHexDigits[(unit >> 12) & 15], kHexDigits[(unit >> 8) & 15],
                            kHexDigits[(unit >> 4) & 15], kHexDigits[unit & 15]};
    // The array has no terminating zero, so its length has to go along.
    out.append(escape, sizeof escape);
}

// One character of UTF-8 from *p (advanced past all but its last byte), as the JsonCpp writer
// reads it: continuation bytes are not checked; cut-short, overlong and surrogate forms read as
// U+FFFD.
std::uint32_t ReadCodePoint(const char*& p, const char* end) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    const std::uint32_t first = byte(0);
    if (first < 0x80) return first;
    // C3 A9 gives (3 << 6) | 0x29 = U+00E9. A stray continuation byte (80 to BF) also lands here
    // and is read as if it led two bytes.
    if (first < 0xE0) {
        // On a cut-short sequence p stays where it is, so the caller steps over this one byte and
        // reads the next one afresh.
        if (end - p < 2) return kReplacement;
        const std::uint32_t cp = ((first & 0x1F) << 6) | (byte(1) & 0x3F);
        p += 1;
        // C1 81 would give 0x41, an overlong form of a plain letter, and becomes U+FFFD. p has
        // already moved, so both bytes yield one replacement.
        return cp < 0x80 ? kReplacement : cp;
    }
    if (first < 0xF0) {
        if (end - p < 3) return kReplacement;
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
        const std::uint32_t cp = ((first & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        p += 2;
        // ED A0 80 decodes to 0xD800, which is half of a surrogate pair and no character of its
        // own.
        if (cp >= 0xD800 && cp <= 0xDFFF) return kReplacement;
        return cp < 0x800 ? kReplacement : cp;
    }
    if (first < 0xF8) {
        if (end - p < 4) return kReplacement;
        // F0 9F 98 80 gives 0x1F000 | 0x600 = U+1F600.
        const std::uint32_t cp =
            ((first & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        p += 3;
        return cp < 0x10000 ? kReplacement : cp;
    }
    // F8 to FF lead no sequence; only that byte is consumed.
    return kReplacement;
}

// True ends a plain run in Quoted. 0x7F is below 0x80 and needs no escape in JSON, so it is copied
// as it stands. Bytes from 0x80 stop the run even when the output is UTF-8, because the checked
// form has to examine each sequence.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

}  // namespace

namespace {

// AppendQuoted, and when checked the refusal of text that is not well-formed UTF-8 (false, out
// then holding part of it). One copy of each: the store's writer quotes millions of strings.
template <bool checked>
bool Quoted(std::string& out, const char* text, std::size_t length, bool utf8) {
    out += '"';
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        // The plain run up to the next byte that needs care goes in one piece.
        const char* run = p;
        while (p < end && !NeedsEscape(static_cast<unsigned char>(*p))) ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    AppendEscape(out, c);
                } else if constexpr (checked) {
                    const std::size_t n = WellFormedUtf8Length(reinterpret_cast<const unsigned char*>(p),
                                                               reinterpret_cast<const unsigned char*>(end));
                    if (n == 0) return false;
                    out.append(p, n);
                    // Leaves p on the sequence's last byte, since the ++p shared by all cases
                    // steps past it. ReadCodePoint keeps the same convention.
                    p += n - 1;
                } else if (utf8) {
                    // Copied byte by byte without a check, so ill-formed input comes out exactly
                    // as it went in.
                    out += static_cast<char>(c);
                } else {
                    std::uint32_t cp = ReadCodePoint(p, end);
                    if (cp < 0x20) {
                        AppendEscape(out, cp);
                    } else if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x10000) {
                        AppendEscape(out, cp);
                    } else {
                        cp -= 0x10000;
                        AppendEscape(out, 0xD800 + ((cp >> 10) & 0x3FF));
                        AppendEscape(out, 0xDC00 + (cp & 0x3FF));
                    }
                }
                break;
        }
        ++p;
    }
    out += '"';
    return true;
}

}  // namespace

// The result can be dropped because the unchecked form has no path that returns false.
void AppendQuoted(std::string& out, const char* text, std::size_t length, bool utf8) {
    Quoted<false>(out, text, length, utf8);
}

bool AppendQuotedUtf8(std::string& out, const char* text, std::size_t length) {
    const std::size_t before = out.size();
    if (Quoted<true>(out, text, length, true)) return true;
    // Cuts off the opening quote and whatever was quoted before the bad sequence; text that out
    // held earlier stays.
    out.resize(before);
    return false;
}

// output is used at once and must not be null; CreateWriter has checked that. The reference keeps
// the stream alive until the destructor's last Flush.
JsonWriter::JsonWriter(zul::MemoryIO* output, const zul::JsonWriterOptions& options)
    : m_output(output), m_options(options) {
    m_output->AddRef();
}

JsonWriter::~JsonWriter() {
    // Whatever was written before a failure still reaches the stream.
    Flush();
    // Comes after Flush, which still writes to the stream.
    m_output->Release();
}

// Answers for two identifiers and leaves *out alone on refusal. The serializer comes this way to
// get from the plain IJsonWriter to the event methods.
zul::result_t JsonWriter::QueryInterface(std::uint32_t iid, void** out) {
    if (out == nullptr) return zul::eInvalidArgument;
    if (iid != zul::iid::IObject && iid != kIid) return zul::eNoInterface;
    AddRef();
    *out = static_cast<IJsonEventWriter*>(this);
    return zul::sOk;
}

// Empties m_pending into the stream piece by piece. Once a write has failed, the same failure is
// answered each time and the stream is not touched again.
zul::result_t JsonWriter::Flush() {
    if (zul::Failed(m_streamFailure)) return m_streamFailure;
    std::size_t done = 0;
    while (done < m_pending.size()) {
        // Write takes a 32-bit length, so a piece is held to 0x40000000 bytes (1 GiB), which the
        // cast below cannot cut.
        const std::size_t piece = std::min<std::size_t>(m_pending.size() - done, 0x40000000u);
        std::uint32_t written = 0;
        zul::result_t rc = m_output->Write(m_pending.data() + done, static_cast<std::uint32_t>(piece), &written);
        // A write that reports success but took fewer bytes counts as a failure too.
        if (zul::Succeeded(rc) && written != piece) rc = zul::eUnexpected;
        if (zul::Failed(rc)) {
            m_streamFailure = rc;  // the stream refused: no later text may follow a gap
            m_pending.clear();
            return rc;
        }
        done += piece;
    }
    m_pending.clear();
    return zul::sOk;
}

// Ends the events that add text. Success means only that the text was accepted: a refusal by the
// stream shows at the event that fills the buffer, or at Finish. One long string can carry
// m_pending well past kPassSize, as the size is looked at after the append.
zul::result_t JsonWriter::Pass() {
    if (zul::Failed(m_streamFailure)) return m_streamFailure;
    return m_pending.size() >= kPassSize ? Flush() : zul::sOk;
}

// With indentation 2 and depth 2 this adds a line break and four blanks; with 0 it adds the break
// alone.
void JsonWriter::NewLine(std::size_t depth) {
    if (m_options.indentation < 0) return;
    m_pending += '\n';
    m_pending.append(depth * static_cast<std::size_t>(m_options.indentation), ' ');
}

// Separators before a value: a comma between items of an array, nothing after a key.
zul::result_t JsonWriter::BeforeValue() {
    if (zul::Failed(m_streamFailure)) return m_streamFailure;
    if (m_levels.empty()) {
        // Set before the value is written, so a second value at the top is refused even when the
        // first was a plain scalar.
        if (m_rootWritten) return zul::eUnexpected;  // one document per writer
        m_rootWritten = true;
        return zul::sOk;
    }
    Level& level = m_levels.back();
    if (level.object) {
        if (!level.keyPending) return zul::eUnexpected;  // a value in an object needs its key
        // Uses up the key, so the next value needs another one. The comma, the line break and the
        // count were already dealt with in Key.
        level.keyPending = false;
        return zul::sOk;
    }
    if (level.items > 0) m_pending += ',';
    NewLine(m_levels.size());
    ++level.items;
    return zul::sOk;
}

// Refused outside an object and straight after another key. name ends at its first zero byte.
zul::result_t JsonWriter::Key(const char* name) {
    if (zul::Failed(m_streamFailure)) return m_streamFailure;
    if (name == nullptr || m_levels.empty() || !m_levels.back().object || m_levels.back().keyPending)
        return zul::eUnexpected;
    Level& level = m_levels.back();
    if (level.items > 0) m_pending += ',';
    NewLine(m_levels.size());
    AppendQuoted(m_pending, name, std::strlen(name), (m_options.flags & 1u) != 0);
    m_pending += m_options.indentation < 0 ? ":" : ": ";
    // An object counts its members by keys, an array by values in BeforeValue; Close reads the
    // same count.
    ++level.items;
    level.keyPending = true;
    return Pass();
}

// Appends text unquoted, so it must already be a complete JSON token.
zul::result_t JsonWriter::Raw(const char* text, std::size_t length) {
    if (const zul::result_t rc = BeforeValue(); zul::Failed(rc)) return rc;
    m_pending.append(text, length);
    return Pass();
}

zul::result_t JsonWriter::String(const char* text, std::size_t length) {
    // A null pointer with length 0 is accepted and written as an empty string.
    if (text == nullptr && length != 0) return zul::eInvalidArgument;
    if (const zul::result_t rc = BeforeValue(); zul::Failed(rc)) return rc;
    AppendQuoted(m_pending, text, length, (m_options.flags & 1u) != 0);
    return Pass();
}

zul::result_t JsonWriter::Int(std::int64_t value) {
    // Room enough: the longest result, -9223372036854775808, has 20 characters. The same holds for
    // UInt, whose maximum has 20 digits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Raw(digits, static_cast<std::size_t>(end - digits));
}

zul::result_t JsonWriter::UInt(std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Raw(digits, static_cast<std::size_t>(end - digits));
}

zul::result_t JsonWriter::Bool(bool value) { return value ? Raw("true", 4) : Raw("false", 5); }

zul::result_t JsonWriter::Null() { return Raw("null", 4); }

zul::result_t JsonWriter::Scalar(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            return Null();
        case Json::booleanValue:
            return Bool(value.asBool());
        case Json::intValue:
            return Int(value.asLargestInt());
        case Json::uintValue:
            return UInt(value.asLargestUInt());
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            // A string value that holds no text is written as an empty string.
            if (!value.getString(&begin, &end)) return String("", 0);
            return String(begin, static_cast<std::size_t>(end - begin));
        }
        case Json::realValue: {
            // Never written by the host's serializer; the JsonCpp writer decides the digits.
            Json::StreamWriterBuilder builder;
            builder["indentation"] = "";
            const std::string text = Json::writeString(builder, value);
            return Raw(text.data(), text.size());
        }
        default:
            return zul::eInvalidArgument;  // objects and arrays are written by their events
    }
}

zul::result_t JsonWriter::BeginObject() {
    if (const zul::result_t rc = BeforeValue(); zul::Failed(rc)) return rc;
    // Pushed after BeforeValue, which must judge the new object as an item of the level around it.
    m_levels.push_back({true, 0, false});
    m_pending += '{';
    return Pass();
}

zul::result_t JsonWriter::BeginArray() {
    if (const zul::result_t rc = BeforeValue(); zul::Failed(rc)) return rc;
    m_levels.push_back({false, 0, false});
    m_pending += '[';
    return Pass();
}

// The bracket must match the innermost open level, and a key still waiting for its value blocks
// the close.
zul::result_t JsonWriter::Close(bool object) {
    if (zul::Failed(m_streamFailure)) return m_streamFailure;
    if (m_levels.empty() || m_levels.back().object != object || m_levels.back().keyPending) return zul::eUnexpected;
    const bool hadItems = m_levels.back().items > 0;
    m_levels.pop_back();
    // The level is popped first, so the bracket lines up with the line that opened it. An empty
    // object or array stays on one line as {} or [].
    if (hadItems) NewLine(m_levels.size());
    m_pending += object ? '}' : ']';
    return Pass();
}

zul::result_t JsonWriter::EndObject() { return Close(true); }
zul::result_t JsonWriter::EndArray() { return Close(false); }

zul::result_t JsonWriter::Finish() {
    // Also refused when no value was written at all, since empty text is not a JSON document.
    if (!m_levels.empty() || !m_rootWritten) return zul::eUnexpected;
    if (const zul::result_t rc = Flush(); zul::Failed(rc)) return rc;
    return m_output->Flush();
}

zul::result_t JsonFormatFactory::CreateWriter(zul::MemoryIO* output, const zul::JsonWriterOptions* options,
                                              zul::IJsonWriter** out) {
    // Counted before the checks, so refused calls are part of CreateCount as well.
    ++m_creates;
    if (output == nullptr || options == nullptr || out == nullptr || *out != nullptr) return zul::eInvalidArgument;
    // Comes after the argument checks: a call with bad arguments gets eInvalidArgument even while
    // a failure is injected.
    if (const zul::result_t failure = m_failure.load(); failure != 0) return failure;
    *out = new JsonWriter(output, *options);
    return zul::sOk;
}

}  // namespace host
