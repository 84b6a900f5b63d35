/*
 * Streams a store as JSON text, member by member, through one text buffer. WriteObject writes the
 * braces of an object and passes its members to WriteMember, which writes the key and then takes
 * one of three routes: a nested members callback, a stream callback that uses the value steps, or
 * a finished Json::Value. All of them end in the Emitter, which keeps the current indentation and
 * a flag telling whether the line is already begun. A stream callback must call its steps in
 * document order, since nothing checks that opens and closes pair up.
 */
#include "host/profile_store/store_text_writer.h"

#include <json/writer.h>

#include <sstream>

#include "host/meta/json_writer.h"
#include "host/profile_store/record_json.h"

namespace host::profile_store {
namespace {

// The closing steps cut the indentation by a literal 2, the length of this text, so the two must
// change together.
constexpr char kIndent[] = "  ";
// The text is handed to the stream in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Every text of the store is well-formed UTF-8, as its reader asks: one that is not is refused
// rather than written into a store that no later run could read. The records name the field of
// such a text before it gets here; this holds for every other text too.
void AppendStoredText(std::string& out, const char* text, std::size_t length) {
    if (!host::AppendQuotedUtf8(out, text, length))
        throw StoreError("a text that is not well-formed UTF-8 cannot be stored");
}

}  // namespace

// Writes values as JsonCpp's styled writer does with comments on (every array or object that
// holds anything breaks its lines) and the same indentation: its state, step by step, without
// its stream insertions.
class StoreTextWriter::Emitter {
public:
    // Keeps references only: the stream and the scalar writer must outlive the Emitter.
    Emitter(std::ostream& out, Json::StreamWriter& scalars) : m_out(out), m_scalars(scalars) {}
    // Hands over what no step has flushed yet, for instance when a StoreError ends the writing
    // early.
    ~Emitter() { Flush(); }

    // Writes value with its lines at depth; indented tells that the line is already begun.
    void Value(const Json::Value& value, int depth, bool indented) {
        // Rebuilt from depth, so nothing carries over from the value before; depth 2 gives four
        // spaces.
        m_indent.clear();
        for (int i = 0; i < depth; ++i) m_indent += kIndent;
        m_indented = indented;
        Write(value);
        Flush();
    }
    // Starts a value streamed step by step, as Value starts a whole one.
    void Begin(int depth, bool indented) {
        // The buffer is left alone here: the key that WriteMember has just put there goes out with
        // the value at a later flush.
        m_indent.clear();
        for (int i = 0; i < depth; ++i) m_indent += kIndent;
        m_indented = indented;
    }
    // Unlike Value, this keeps the indentation and line flag that the earlier steps set, so a
    // whole container given here nests at the current position.
    void Scalar(const Json::Value& value) { Write(value); }
    // No line break is needed: a number stands right after its key or at the start of an element's
    // line. The size check comes before the append, so the buffer can pass kPiece by the text
    // added after it.
    void Number(std::uint64_t value) {
        if (m_text.size() >= kPiece) Flush();
        m_text += std::to_string(value);
    }
    void SignedNumber(std::int64_t value) {
        if (m_text.size() >= kPiece) Flush();
        m_text += std::to_string(value);
    }
    void String(const char* text, std::size_t length) {
        if (m_text.size() >= kPiece) Flush();
        AppendStoredText(m_text, text, length);
    }
    // After a key the flag is false, so the brace gets a line of its own; after Element it is true
    // and the brace stays on the line just begun.
    void OpenObject() {
        WithIndent("{");
        m_indent += kIndent;
    }
    void Key(const char* name, std::size_t length, bool first) {
        if (m_text.size() >= kPiece) Flush();
        if (!first) m_text += ',';
        if (!m_indented) Indent();
        AppendStoredText(m_text, name, length);
        // A container that is this key's value then opens on the next line, while a scalar follows
        // the colon directly.
        m_indented = false;
        m_text += " : ";
    }
    void CloseObject() {
        // Shrinks before the brace is written, so that it lines up with its opening one: opened at
        // two spaces, the members stand at four and the closing brace returns to two.
        m_indent.resize(m_indent.size() - 2);
        WithIndent("}");
    }
    void OpenArray() {
        WithIndent("[");
        m_indent += kIndent;
    }
    void Element(bool first) {
        if (m_text.size() >= kPiece) Flush();
        if (!first) m_text += ',';
        // Breaks the line whatever the flag says, because a scalar element before this one leaves
        // it true.
        Indent();
        m_indented = true;
    }
    void CloseArray() {
        // A scalar as the last element leaves the flag true; without this reset the closing
        // bracket would land on that element's line.
        m_indented = false;
        m_indent.resize(m_indent.size() - 2);
        WithIndent("]");
    }
    // Bypasses the size check and the layout state, so the caller writes line breaks and
    // indentation itself.
    void Text(const char* text) { m_text += text; }
    void Quoted(const char* text, std::size_t length) { AppendStoredText(m_text, text, length); }
    void Flush() {
        if (m_text.empty()) return;
        m_out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        m_text.clear();
    }

private:
    void Indent() {
        m_text += '\n';
        m_text += m_indent;
    }
    // Puts a bracket on a new line unless the line is already begun. The flag ends false, so what
    // follows the bracket starts a line of its own.
    void WithIndent(const char* text) {
        if (!m_indented) Indent();
        m_text += text;
        m_indented = false;
    }
    // Calls itself once per nesting level. The array [1,[2]] under a key at depth 1 gives "[" at
    // two spaces, "1," and "[" at four, "2" at six, "]" at four and "]" at two.
    void Write(const Json::Value& value) {
        if (m_text.size() >= kPiece) Flush();
        switch (value.type()) {
            case Json::nullValue: m_text += "null"; return;
            case Json::intValue: m_text += std::to_string(value.asLargestInt()); return;
            case Json::uintValue: m_text += std::to_string(value.asLargestUInt()); return;
            case Json::booleanValue: m_text += value.asBool() ? "true" : "false"; return;
            case Json::stringValue: {
                const char* begin = nullptr;
                const char* end = nullptr;
                value.getString(&begin, &end);
                // If getString sets neither pointer, both are null and the length is 0, which
                // writes an empty string.
                AppendStoredText(m_text, begin ? begin : "", static_cast<std::size_t>(end - begin));
                return;
            }
            case Json::realValue: {
                // The store holds no real numbers; one is written as the library writes it.
                std::ostringstream text;
                m_scalars.write(value, &text);
                m_text += text.str();
                return;
            }
            case Json::arrayValue: {
                // Handled before WithIndent could break the line: an empty array stays on the line
                // of its key.
                if (value.empty()) {
                    m_text += "[]";
                    return;
                }
                WithIndent("[");
                m_indent += kIndent;
                for (auto it = value.begin(); it != value.end();) {
                    if (!m_indented) Indent();
                    // True while an element is written, so a container inside the array opens on
                    // the line just indented for it.
                    m_indented = true;
                    Write(*it);
                    // Needed after a scalar, which does not touch the flag: the next element or
                    // the closing bracket must begin its own line.
                    m_indented = false;
                    if (++it != value.end()) m_text += ',';
                }
                m_indent.resize(m_indent.size() - 2);
                WithIndent("]");
                return;
            }
            case Json::objectValue: {
                if (value.empty()) {
                    m_text += "{}";
                    return;
                }
                WithIndent("{");
                m_indent += kIndent;
                for (auto it = value.begin(); it != value.end();) {
                    const char* end = nullptr;
                    const char* name = it.memberName(&end);
                    if (!m_indented) Indent();
                    AppendStoredText(m_text, name, static_cast<std::size_t>(end - name));
                    m_indented = false;
                    m_text += " : ";
                    Write(*it);
                    if (++it != value.end()) m_text += ',';
                }
                m_indent.resize(m_indent.size() - 2);
                WithIndent("}");
                return;
            }
        }
    }

    std::ostream& m_out;
    Json::StreamWriter& m_scalars;
    std::string m_text;  // not yet handed to the stream
    std::string m_indent;
    bool m_indented = true;
};

namespace {

// The same indentation as the Emitter builds, for the lines that WriteMember and WriteObject lay
// out by hand.
std::string Indent(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += kIndent;
    return text;
}

}  // namespace

StoreTextWriter::StoreTextWriter(std::ostream& out) : m_out(out) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = kIndent;
    builder["emitUTF8"] = true;
    m_writer.reset(builder.newStreamWriter());
    // Made last, since it takes a reference to the writer above.
    m_emitter = std::make_unique<Emitter>(m_out, *m_writer);
}

// Defined here, where Emitter is a complete type, as unique_ptr needs to delete one. m_emitter is
// destroyed before m_writer, which it refers to.
StoreTextWriter::~StoreTextWriter() = default;

// depth is that of the enclosing object, so the key stands one level deeper: at depth 0 it is
// indented by two spaces. If several functions are set, members wins over stream, and stream over
// value.
void StoreTextWriter::WriteMember(const Member& member, int depth, bool first) {
    if (!first) m_emitter->Text(",");
    m_emitter->Text("\n");
    m_emitter->Text(Indent(depth + 1).c_str());
    m_emitter->Quoted(member.key.data(), member.key.size());
    m_emitter->Text(" : ");
    if (member.members) {
        // Has to be known before the callback runs, because "{}" stays on the key's line while a
        // filled object opens on the next.
        if (member.emptyMembers) {
            m_emitter->Text("{}");
            return;
        }
        m_emitter->Text("\n");
        m_emitter->Text(Indent(depth + 1).c_str());
        m_emitter->Text("{");
        // The callback gets the depth of the object just opened; passed on to WriteMember, it puts
        // the keys one level deeper than the braces.
        member.members(*this, depth + 1);
        m_emitter->Text("\n");
        m_emitter->Text(Indent(depth + 1).c_str());
        m_emitter->Text("}");
        return;
    }
    // The line holds the key: a value that holds anything begins a line of its own.
    if (member.stream) {
        m_emitter->Begin(depth + 1, false);
        member.stream(*this);
        m_emitter->Flush();
        return;
    }
    // value() runs only now, and its result is a temporary that is gone when this statement ends.
    m_emitter->Value(member.value(), depth + 1, false);
}

void StoreTextWriter::Value(const Json::Value& value) { m_emitter->Scalar(value); }
void StoreTextWriter::Number(std::uint64_t value) { m_emitter->Number(value); }
void StoreTextWriter::SignedNumber(std::int64_t value) { m_emitter->SignedNumber(value); }
void StoreTextWriter::String(const char* text, std::size_t length) { m_emitter->String(text, length); }
void StoreTextWriter::OpenObject() { m_emitter->OpenObject(); }
void StoreTextWriter::Key(const char* name, std::size_t length, bool first) { m_emitter->Key(name, length, first); }
void StoreTextWriter::CloseObject() { m_emitter->CloseObject(); }
void StoreTextWriter::OpenArray() { m_emitter->OpenArray(); }
void StoreTextWriter::Element(bool first) { m_emitter->Element(first); }
void StoreTextWriter::CloseArray() { m_emitter->CloseArray(); }

void StoreTextWriter::WriteObject(const std::vector<Member>& members, int depth) {
    if (members.empty()) {
        m_emitter->Text("{}");
        m_emitter->Flush();
        return;
    }
    // A nested object starts its own line at its depth; at the top the text begins with the brace
    // itself.
    if (depth > 0) {
        m_emitter->Text("\n");
        m_emitter->Text(Indent(depth).c_str());
    }
    m_emitter->Text("{");
    bool first = true;
    for (const Member& member : members) {
        WriteMember(member, depth, first);
        first = false;
    }
    m_emitter->Text("\n");
    m_emitter->Text(Indent(depth).c_str());
    m_emitter->Text("}");
    m_emitter->Flush();
}

}  // namespace host::profile_store
