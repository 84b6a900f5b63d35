#pragma once
// The host's JSON format factory and writer. The writer writes one document per writer: it
// collects the text of the events and hands it to the output stream in large pieces, at the
// latest at Finish or when the writer is released, so whatever was written before a failure
// reaches the stream. Strings are quoted as the JsonCpp writer quotes them, byte for byte.
// Options: indentation < 0 writes one line without blanks, n >= 0 breaks lines and indents by n
// blanks per level; flags bit 0 writes non-ASCII characters as UTF-8 instead of \u escapes.
#include <json/value.h>

#include <atomic>
#include <cstddef>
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
    // The same scalars without a value object in between.
    virtual zul::result_t String(const char* text, std::size_t length) = 0;
    virtual zul::result_t Int(std::int64_t value) = 0;
    virtual zul::result_t UInt(std::uint64_t value) = 0;
    virtual zul::result_t Bool(bool value) = 0;
    virtual zul::result_t Null() = 0;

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
    zul::result_t String(const char* text, std::size_t length) override;
    zul::result_t Int(std::int64_t value) override;
    zul::result_t UInt(std::uint64_t value) override;
    zul::result_t Bool(bool value) override;
    zul::result_t Null() override;

private:
    struct Level {
        bool object;
        std::uint32_t items;
        bool keyPending;
    };
    zul::result_t BeforeValue();
    zul::result_t Close(bool object);
    // Hands the collected text to the stream once enough of it has gathered.
    zul::result_t Pass();
    zul::result_t Flush();
    void NewLine(std::size_t depth);
    zul::result_t Raw(const char* text, std::size_t length);

    zul::MemoryIO* m_output;  // one reference held
    zul::JsonWriterOptions m_options;
    std::vector<Level> m_levels;
    bool m_rootWritten = false;
    std::string m_pending;  // text not yet handed to the stream
    zul::result_t m_streamFailure = 0;
};

// Appends text as a quoted JSON string the way the JsonCpp writer writes it: quotes, backslashes
// and control characters escaped; other bytes as they are when utf8 is set, otherwise every
// character outside ASCII as \u escapes (surrogate pairs beyond the basic plane).
void AppendQuoted(std::string& out, const char* text, std::size_t length, bool utf8);
// The same with utf8 set, for text that must be well-formed UTF-8 (the profile store's): false,
// with out as it was, when it is not. One pass, as AppendQuoted.
bool AppendQuotedUtf8(std::string& out, const char* text, std::size_t length);

// Safe to call from several threads at once: each writer belongs to one document, and the
// factory's own state (its count and its injected failure) is atomic.
class JsonFormatFactory final : public RefCounted<zul::IJsonFormatFactory> {
public:
    // A null stream or options, or a non-empty out, is refused with eInvalidArgument.
    zul::result_t CreateWriter(zul::MemoryIO* output, const zul::JsonWriterOptions* options,
                               zul::IJsonWriter** out) override;

    // Makes CreateWriter fail with rc while it is not 0.
    void FailCreate(zul::result_t rc) { m_failure.store(rc); }
    std::uint32_t CreateCount() const { return m_creates.load(); }

private:
    std::atomic<zul::result_t> m_failure{0};
    std::atomic<std::uint32_t> m_creates{0};
};

}  // namespace host
