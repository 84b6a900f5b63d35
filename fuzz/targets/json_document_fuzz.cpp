// The host's JSON document against JsonCpp's strict reader, which it must match. Properties: a text that the document's own reader takes, JsonCpp
// reads too, as the same values of the same types; the document's full reading accepts exactly
// what JsonCpp accepts, with the same values, and refuses the rest with JsonCpp's errors.
// Under the text rules: the own reader, which checks them as it reads, takes a text exactly when
// it takes it without them and the separate check finds no fault; the full reading accepts
// exactly what JsonCpp accepts and the check passes, with JsonCpp's values, and refuses the rest
// with the report of the check's first fault or, when there is none, JsonCpp's errors.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "host/meta/json_document.h"
#include "host/meta/json_text_rules.h"

namespace {

using host::JsonDocument;
using host::JsonTextRules;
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

    const std::optional<host::JsonTextFault> fault = host::FindJsonTextFault(text);
    const std::optional<JsonDocument> ruled = JsonDocument::ReadCommonForm(text, JsonTextRules::WellFormed);
    FUZZ_CHECK(ruled.has_value() == (own.has_value() && !fault));
    if (ruled) FUZZ_CHECK(ruled->Root().ToJson() == *expected);
    std::string ruledErrors;
    const std::optional<JsonDocument> checked = JsonDocument::Parse(text, ruledErrors, JsonTextRules::WellFormed);
    FUZZ_CHECK(checked.has_value() == (expected.has_value() && !fault));
    if (checked)
        FUZZ_CHECK(checked->Root().ToJson() == *expected);
    else if (fault)
        FUZZ_CHECK(ruledErrors == host::DescribeJsonTextFault(text, *fault));
    else
        FUZZ_CHECK(ruledErrors == expectedErrors);
    if (fault) FUZZ_CHECK(fault->offset < text.size() && fault->length >= 1 && fault->offset + fault->length <= text.size());
    // The whole-text UTF-8 check agrees with the walk: ill-formed bytes anywhere are a fault.
    if (host::IsWellFormedUtf8(text))
        FUZZ_CHECK(!fault || fault->kind != host::JsonTextFault::Kind::IllFormedUtf8);
    else
        FUZZ_CHECK(fault.has_value());
    return 0;
}
