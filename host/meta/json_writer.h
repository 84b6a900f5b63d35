#pragma once
// The host's JSON format factory and writer. The writer writes straight into the output stream
// as the serializer hands it events, so whatever was written before a failure is in the stream.
// Options: indentation < 0 writes one line without blanks, n >= 0 breaks lines and indents by n
// blanks per level; flags bit 0 writes non-ASCII characters as UTF-8 instead of \u escapes.
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/ref_counted.h"
#include "zul/memory_io.h"

namespace host {

// The writer's operations beyond Finish, for the host's serializer.
class IJsonEventWriter : public zul::IJsonWriter {
public:
    static constexpr std::uint32_t kIid = 0x4a57e001;  // host-internal

    virtual zul::result_t BeginObject() = 0;
    virtual zul::result_t EndObject() = 0;
    virtual zul::result_t BeginArray() = 0;
    virtual zul::result_t EndArray() = 0;
    // The key of the next value inside an object.
    virtual zul::result_t Key(const char* name) = 0;
    // A scalar: null, bool, number or UTF-8 string.
    virtual zul::result_t Scalar(const Json::Value& value) = 0;

protected:
    ~IJsonEventWriter() = default;
};

class JsonWriter final : public RefCounted<IJsonEventWriter> {
public:
    JsonWriter(zul::MemoryIO* output, const zul::JsonWriterOptions& options);
    ~JsonWriter() override;

    zul::result_t QueryInterface(std::uint32_t iid, void** out) override;

    // Fails with eUnexpected while an object or array is open.
    zul::result_t Finish() override;
    zul::result_t BeginObject() override;
    zul::result_t EndObject() override;
    zul::result_t BeginArray() override;
    zul::result_t EndArray() override;
    zul::result_t Key(const char* name) override;
    zul::result_t Scalar(const Json::Value& value) override;

private:
    struct Level {
        bool object;
        std::uint32_t items;
        bool keyPending;
    };
    zul::result_t BeforeValue();
    zul::result_t Close(bool object);
    zul::result_t Emit(const std::string& text);
    void NewLine(std::string& text, std::size_t depth) const;
    std::string Quote(const Json::Value& value) const;

    zul::MemoryIO* m_output;  // one reference held
    zul::JsonWriterOptions m_options;
    std::vector<Level> m_levels;
    bool m_rootWritten = false;
};

class JsonFormatFactory final : public RefCounted<zul::IJsonFormatFactory> {
public:
    // A null stream or options, or a non-empty out, is refused with eInvalidArgument.
    zul::result_t CreateWriter(zul::MemoryIO* output, const zul::JsonWriterOptions* options,
                               zul::IJsonWriter** out) override;

    // Makes CreateWriter fail with rc while it is not 0.
    void FailCreate(zul::result_t rc) { m_failure = rc; }
    std::uint32_t CreateCount() const { return m_creates; }

private:
    zul::result_t m_failure = 0;
    std::uint32_t m_creates = 0;
};

}  // namespace host
