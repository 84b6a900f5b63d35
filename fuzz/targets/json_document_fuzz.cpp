// The host's JSON document against JsonCpp's strict reader, which it must match. Properties: a text that the document's own reader takes, JsonCpp
// reads too, as the same values of the same types; the document's full reading accepts exactly
// what JsonCpp accepts, with the same values, and refuses the rest with JsonCpp's errors.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "host/meta/json_document.h"

namespace {

using host::JsonDocument;
std::optional<Json::Value> JsonCppReads(const std::string& text, std::string& errors) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
    } catch (const std::exception& e) {
        errors = e.what();
        return std::nullopt;
    }
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<JsonDocument> own = JsonDocument::ReadCommonForm(text);
    std::string expectedErrors;
    const std::optional<Json::Value> expected = JsonCppReads(text, expectedErrors);
    if (own) {
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(own->Root().ToJson() == *expected);
    }
    std::string errors;
    const std::optional<JsonDocument> read = JsonDocument::Parse(text, errors);
    FUZZ_CHECK(read.has_value() == expected.has_value());
    if (read)
        FUZZ_CHECK(read->Root().ToJson() == *expected);
    else
        FUZZ_CHECK(errors == expectedErrors);
    return 0;
}
