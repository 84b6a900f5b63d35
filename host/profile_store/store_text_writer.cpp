#include "host/profile_store/store_text_writer.h"

#include <json/writer.h>

#include <cstring>
#include <streambuf>

namespace host::profile_store {
namespace {

// Passes the text on with indent put after every line break: a value written on its own (at
// the left margin) then sits at its depth in the enclosing text.
class IndentingBuffer : public std::streambuf {
public:
    IndentingBuffer(std::streambuf& target, std::string indent) : m_target(target), m_indent(std::move(indent)) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            const void* found = std::memchr(s + done, '\n', static_cast<std::size_t>(n - done));
            const std::streamsize end = found ? static_cast<const char*>(found) - s + 1 : n;
            if (m_target.sputn(s + done, end - done) != end - done) return done;
            if (found && !Put(m_indent)) return end;
            done = end;
        }
        return done;
    }
    int sync() override { return m_target.pubsync(); }

private:
    bool Put(const std::string& text) {
        return m_target.sputn(text.data(), static_cast<std::streamsize>(text.size())) ==
               static_cast<std::streamsize>(text.size());
    }
    std::streambuf& m_target;
    std::string m_indent;
};

constexpr char kIndent[] = "  ";

std::string Indent(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += kIndent;
    return text;
}

bool IsOpenContainer(const Json::Value& value) { return (value.isObject() || value.isArray()) && !value.empty(); }

}  // namespace

StoreTextWriter::StoreTextWriter(std::ostream& out) : m_out(out) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = kIndent;
    builder["emitUTF8"] = true;
    m_writer.reset(builder.newStreamWriter());
}

StoreTextWriter::~StoreTextWriter() = default;

void StoreTextWriter::WriteValue(const Json::Value& value, int depth) {
    if (!IsOpenContainer(value) || depth == 0) {
        m_writer->write(value, &m_out);
        return;
    }
    // The styled writer puts an object or array that holds anything on a line of its own.
    m_out << '\n' << Indent(depth);
    IndentingBuffer indenting(*m_out.rdbuf(), Indent(depth));
    std::ostream indented(&indenting);
    m_writer->write(value, &indented);
    indented.flush();
    if (!indented) m_out.setstate(std::ios::badbit);
}

void StoreTextWriter::WriteMember(const Member& member, int depth, bool first) {
    if (!first) m_out << ',';
    m_out << '\n' << Indent(depth + 1);
    m_writer->write(Json::Value(member.key), &m_out);
    m_out << " : ";
    if (member.members) {
        if (member.emptyMembers) {
            m_out << "{}";
            return;
        }
        m_out << '\n' << Indent(depth + 1) << '{';
        member.members(*this, depth + 1);
        m_out << '\n' << Indent(depth + 1) << '}';
        return;
    }
    WriteValue(member.value(), depth + 1);
}

void StoreTextWriter::WriteObject(const std::vector<Member>& members, int depth) {
    if (members.empty()) {
        m_out << "{}";
        return;
    }
    if (depth > 0) m_out << '\n' << Indent(depth);
    m_out << '{';
    bool first = true;
    for (const Member& member : members) {
        WriteMember(member, depth, first);
        first = false;
    }
    m_out << '\n' << Indent(depth) << '}';
}

}  // namespace host::profile_store
