#pragma once
// The host's JSON format factory and writer. The writer writes one document per writer: it
// collects the text of the events and hands it to the output stream in large pieces, at the
// latest at Finish or when the writer is released, so whatever was written before a failure
// reaches the stream. Strings are quoted as the JsonCpp writer quotes them, byte for byte.
// Options: indentation < 0 writes one line without blanks, n >= 0 breaks lines and indents by n
// blanks per level; flags bit 0 writes non-ASCII characters as UTF-8 instead of \u escapes.
// Written as UTF-8, a string or key must be well-formed UTF-8: one that is not is refused
// (eInvalidArgument, nothing of it written), so no text that is not UTF-8 leaves the writer; the
// refusal names the member (Refusal, and the factory's TakeRefusal).
#include <json/value.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

// What the writers of one factory refused last; shared, so that a writer may outlive its factory.
struct JsonWriterRefusals {
    std::mutex lock;
    std::string last;
};

class JsonWriter final : public RefCounted<IJsonEventWriter> {
public:
    // refusals, when given, is told of every refusal as well.
    JsonWriter(zul::MemoryIO* output, const zul::JsonWriterOptions& options,
               std::shared_ptr<JsonWriterRefusals> refusals = nullptr);
    ~JsonWriter() override;

    // The member of the last string or key refused as not well-formed UTF-8 and why
    // ("settings.comment: the text is not well-formed UTF-8"); empty when none was.
    const std::string& Refusal() const { return m_refusal; }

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
        // An object's member being written, to name a refusal: where its key stands in the
        // pending text (between its quotes), kept as a copy only when that text goes.
        std::size_t keyAt = kNoKey;
        std::size_t keyLength = 0;
        std::string key = {};
    };
    static constexpr std::size_t kNoKey = ~std::size_t{0};
    // Keeps the keys that stand in the pending text before it goes to the stream.
    void KeepKeys();
    zul::result_t BeforeValue();
    zul::result_t Close(bool object);
    // Hands the collected text to the stream once enough of it has gathered.
    zul::result_t Pass();
    zul::result_t Flush();
    void NewLine(std::size_t depth);
    zul::result_t Raw(const char* text, std::size_t length);
    // Quotes text into the pending text; false, with nothing of it added, when it must be UTF-8
    // and is not.
    bool Quote(const char* text, std::size_t length);
    // Notes the refusal of the string or key being written (the pending text as it was before
    // it), names its member, passes on the text before it and refuses every later step.
    zul::result_t Refuse(bool key);

    zul::MemoryIO* m_output;  // one reference held
    zul::JsonWriterOptions m_options;
    std::vector<Level> m_levels;
    bool m_rootWritten = false;
    std::string m_pending;  // text not yet handed to the stream
    zul::result_t m_streamFailure = 0;
    std::shared_ptr<JsonWriterRefusals> m_refusals;
    bool m_refused = false;
    std::string m_refusal;
};

// Appends text as a quoted JSON string the way the JsonCpp writer writes it: quotes, backslashes
// and control characters escaped; other bytes as they are when utf8 is set, otherwise every
// character outside ASCII as \u escapes (surrogate pairs beyond the basic plane).
void AppendQuoted(std::string& out, const char* text, std::size_t length, bool utf8);
// The same with utf8 set, for text that must be well-formed UTF-8: false, with out as it was,
// when it is not. One pass, as AppendQuoted.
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
    // The last refusal of a writer this factory made (JsonWriter::Refusal), forgotten once taken;
    // empty when there was none since.
    std::string TakeRefusal();

private:
    std::atomic<zul::result_t> m_failure{0};
    std::atomic<std::uint32_t> m_creates{0};
    std::shared_ptr<JsonWriterRefusals> m_refusals = std::make_shared<JsonWriterRefusals>();
};

}  // namespace host
