// SIDs from stored bytes and from text. Properties: bytes that are a well-formed SID print as text
// that reads back to the same bytes; bytes that are not are refused; text that reads gives a
// well-formed SID whose text reads back to the same bytes; no product string is left behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/sid_conversion.h"
#include "fuzz_check.h"
#include "fuzz_host.h"
#include "zul/exceptions.h"

namespace {

using compatibility_layer::BlobSidToString;
using compatibility_layer::IsWellFormedSid;
using compatibility_layer::StringSidToBlob;

bool SameBytes(const zul::blob_t& a, const zul::blob_t& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void Binary(const std::uint8_t* data, std::size_t size) {
    zul::blob_t bytes;
    bytes.append(data, data + size);
    const bool wellFormed = IsWellFormedSid(data, size);
    try {
        const cStringObj text = BlobSidToString(bytes);
        FUZZ_CHECK(wellFormed);
        const zul::blob_t back = StringSidToBlob(text);
        FUZZ_CHECK(SameBytes(back, bytes));
    } catch (const zul::CheckResultFailedException&) {
        FUZZ_CHECK(!wellFormed);
    }
}

void Text(const std::uint8_t* data, std::size_t size) {
    std::string narrow(reinterpret_cast<const char*>(data), size);
    cStringObj text;
    if (text.assign(narrow.c_str(), tessel::cCP_ANSI) != tessel::errOK) return;
    try {
        const zul::blob_t bytes = StringSidToBlob(text);
        FUZZ_CHECK(IsWellFormedSid(bytes.data(), bytes.size()));
        const cStringObj printed = BlobSidToString(bytes);
        FUZZ_CHECK(SameBytes(StringSidToBlob(printed), bytes));
    } catch (const zul::CheckResultFailedException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BalancedBlocks blocks;
    Binary(data, size);
    Text(data, size);
    FUZZ_CHECK(blocks.Balanced());
    return 0;
}
