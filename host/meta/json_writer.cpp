#include "host/meta/json_writer.h"

#include <json/writer.h>

namespace host {

JsonWriter::JsonWriter(zul::MemoryIO* output, const zul::JsonWriterOptions& options)
    : m_output(output), m_options(options) {
    m_output->AddRef();
}

JsonWriter::~JsonWriter() { m_output->Release(); }

zul::result_t JsonWriter::QueryInterface(std::uint32_t iid, void** out) {
    if (out == nullptr) return zul::eInvalidArgument;
    if (iid != zul::iid::IObject && iid != kIid) return zul::eNoInterface;
    AddRef();
    *out = static_cast<IJsonEventWriter*>(this);
    return zul::sOk;
}

zul::result_t JsonWriter::Emit(const std::string& text) {
    if (text.empty()) return zul::sOk;
    std::uint32_t written = 0;
    const zul::result_t rc = m_output->Write(text.data(), static_cast<std::uint32_t>(text.size()), &written);
    if (zul::Failed(rc)) return rc;
    return written == text.size() ? zul::sOk : zul::eUnexpected;
}

void JsonWriter::NewLine(std::string& text, std::size_t depth) const {
    if (m_options.indentation < 0) return;
    text += '\n';
    text.append(depth * static_cast<std::size_t>(m_options.indentation), ' ');
}

std::string JsonWriter::Quote(const Json::Value& value) const {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = (m_options.flags & 1u) != 0;
    return Json::writeString(builder, value);
}

// Separators before a value: a comma between items of an array, nothing after a key.
zul::result_t JsonWriter::BeforeValue() {
    if (m_levels.empty()) {
        if (m_rootWritten) return zul::eUnexpected;  // one document per writer
        m_rootWritten = true;
        return zul::sOk;
    }
    Level& level = m_levels.back();
    if (level.object) {
        if (!level.keyPending) return zul::eUnexpected;  // a value in an object needs its key
        level.keyPending = false;
        return zul::sOk;
    }
    std::string text = level.items > 0 ? "," : "";
    NewLine(text, m_levels.size());
    ++level.items;
    return Emit(text);
}

zul::result_t JsonWriter::Key(const char* name) {
    if (name == nullptr || m_levels.empty() || !m_levels.back().object || m_levels.back().keyPending)
        return zul::eUnexpected;
    Level& level = m_levels.back();
    std::string text = level.items > 0 ? "," : "";
    NewLine(text, m_levels.size());
    text += Quote(Json::Value(name));
    text += m_options.indentation < 0 ? ":" : ": ";
    ++level.items;
    level.keyPending = true;
    return Emit(text);
}

zul::result_t JsonWriter::Scalar(const Json::Value& value) {
    if (value.isObject() || value.isArray()) return zul::eInvalidArgument;
    if (const zul::result_t rc = BeforeValue(); zul::Failed(rc)) return rc;
    return Emit(Quote(value));
}

zul::result_t JsonWriter::BeginObject() {
    if (const zul::result_t rc = BeforeValue(); zul::Failed(rc)) return rc;
    m_levels.push_back({true, 0, false});
    return Emit("{");
}

zul::result_t JsonWriter::BeginArray() {
    if (const zul::result_t rc = BeforeValue(); zul::Failed(rc)) return rc;
    m_levels.push_back({false, 0, false});
    return Emit("[");
}

zul::result_t JsonWriter::Close(bool object) {
    if (m_levels.empty() || m_levels.back().object != object || m_levels.back().keyPending) return zul::eUnexpected;
    const bool hadItems = m_levels.back().items > 0;
    m_levels.pop_back();
    std::string text;
    if (hadItems) NewLine(text, m_levels.size());
    text += object ? '}' : ']';
    return Emit(text);
}

zul::result_t JsonWriter::EndObject() { return Close(true); }
zul::result_t JsonWriter::EndArray() { return Close(false); }

zul::result_t JsonWriter::Finish() {
    if (!m_levels.empty() || !m_rootWritten) return zul::eUnexpected;
    return m_output->Flush();
}

zul::result_t JsonFormatFactory::CreateWriter(zul::MemoryIO* output, const zul::JsonWriterOptions* options,
                                              zul::IJsonWriter** out) {
    ++m_creates;
    if (output == nullptr || options == nullptr || out == nullptr || *out != nullptr) return zul::eInvalidArgument;
    if (m_failure != 0) return m_failure;
    *out = new JsonWriter(output, *options);
    return zul::sOk;
}

}  // namespace host
