// The host's JSON structure reader over outside text, into a structure with every kind of field
// (numbers, strings, byte vectors, vectors of structures, nested and held structures).
// Properties: text that reads gives a structure whose JSON reads back into the same JSON; text
// that does not read leaves the structure as it was; every block taken from the allocator is
// given back once the structures are gone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "meta/meta_test_support.h"
#include "meta/zul_struct_to_json.h"

namespace {

std::string JsonOf(meta_test::Host& host, const zul::any_struct_t& value) {
    return meta_test::Text(meta::helpers::ToJson(host.sl(), value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static meta_test::Host* host = new meta_test::Host;  // lives as long as the process
    const std::size_t liveBefore = host->allocator->LiveBlocks();
    {
        const std::string text(reinterpret_cast<const char*>(data), size);
        zul::any_struct_t target(&meta_test::kHolder, host->allocator.get());
        const std::string before = JsonOf(*host, target);
        const zul::result_t rc = host->serializer->Deserialize(text, target);
        const std::string after = JsonOf(*host, target);
        if (zul::Failed(rc)) {
            FUZZ_CHECK(after == before);
        } else {
            FUZZ_CHECK(!after.empty());
            zul::any_struct_t again(&meta_test::kHolder, host->allocator.get());
            FUZZ_CHECK(host->serializer->Deserialize(after, again) == zul::sOk);
            FUZZ_CHECK(JsonOf(*host, again) == after);
        }
    }
    FUZZ_CHECK(host->allocator->LiveBlocks() == liveBefore);
    return 0;
}
