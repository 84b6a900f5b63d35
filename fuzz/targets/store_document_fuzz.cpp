// The profile store's JSON document against JsonCpp's strict reader (duplicate keys refused), which
// it must match. Properties: a text that the document's own reader takes, JsonCpp reads too, as
// the same values of the same types; the document's full reading accepts exactly what JsonCpp
// accepts, with the same values, and refuses the rest with a StoreError.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "host/profile_store/record_json.h"
#include "host/profile_store/store_document.h"

namespace {

using host::profile_store::StoreDocument;
using host::profile_store::StoreError;

std::optional<Json::Value> JsonCppReads(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<Json::Value> expected = JsonCppReads(text);
    if (const std::optional<StoreDocument> own = StoreDocument::ReadCommonForm(text)) {
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(own->Root().ToJson() == *expected);
    }
    try {
        const StoreDocument document = StoreDocument::Parse(text, "store");
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(document.Root().ToJson() == *expected);
    } catch (const StoreError&) {
        FUZZ_CHECK(!expected.has_value());
    }
    return 0;
}
