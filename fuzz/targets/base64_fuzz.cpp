// The base64 codecs: the framework's (strict and lenient) and the profile store's stored form.
// Properties: every byte string survives encoding and decoding; decoding outside text either
// succeeds or throws the documented exceptions, and strict decoding gives back text that
// re-encodes to the input.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "zul/text/base64.h"
#include "storage/product_cryptoutils.h"
#include "zul/exceptions.h"

namespace {

namespace cu = product::cryptoutils;

bool InStoredAlphabet(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

void RoundTrips(const std::uint8_t* data, std::size_t size) {
    const zul::string8_t text = zul::text::Base64Encode(data, data + size);
    FUZZ_CHECK(text.size() == (size + 2) / 3 * 4);
    const zul::blob_t back = zul::text::Base64Decode(text.data(), text.data() + text.size(),
                                                     zul::text::base64_options::kNone);
    FUZZ_CHECK(back.size() == size && std::equal(back.begin(), back.end(), data));

    const zul::string8_t stored = cu::EncodeStoredForm(data, size);
    FUZZ_CHECK(std::string(stored.data(), stored.size()).find('=') == std::string::npos);
    zul::blob_t decoded;
    FUZZ_CHECK(cu::DecodeStoredForm(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(), decoded));
    FUZZ_CHECK(decoded.size() == size && std::equal(decoded.begin(), decoded.end(), data));
}

void DecodesOutsideText(const std::uint8_t* data, std::size_t size) {
    const char* first = reinterpret_cast<const char*>(data);
    for (const std::uint8_t options : {zul::text::base64_options::kNone, zul::text::base64_options::kSkipPadding,
                                       zul::text::base64_options::kLenient}) {
        try {
            const zul::blob_t bytes = zul::text::Base64Decode(first, first + size, options);
            FUZZ_CHECK(bytes.size() <= size * 3 / 4 + 3);
            if (options == zul::text::base64_options::kNone) {
                // Strict text is canonical up to the bits a final character carries past the bytes.
                const zul::string8_t again = zul::text::Base64Encode(bytes.data(), bytes.data() + bytes.size());
                FUZZ_CHECK(again.size() == size || (size % 4 != 0 && again.size() == (size + 3) / 4 * 4));
            }
        } catch (const zul::text::bad_base64_character_exception&) {
        } catch (const std::out_of_range&) {
        }
    }

    // The stored form: "=" reads as "A"; any other character outside the alphabet, or a length
    // that leaves 1 when divided by 4, fails.
    bool readable = size % 4 != 1;
    for (std::size_t i = 0; i < size && readable; ++i) readable = InStoredAlphabet(data[i]);
    zul::blob_t out;
    const bool decoded = cu::DecodeStoredForm(data, size, out);
    FUZZ_CHECK(decoded == readable);
    if (decoded) {
        FUZZ_CHECK(out.size() == size * 3 / 4);
        // Its own encoding reads back to the same bytes.
        const zul::string8_t stored = cu::EncodeStoredForm(out.data(), out.size());
        zul::blob_t again;
        FUZZ_CHECK(cu::DecodeStoredForm(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(), again));
        FUZZ_CHECK(again.size() == out.size() && std::equal(again.begin(), again.end(), out.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RoundTrips(data, size);
    DecodesOutsideText(data, size);
    return 0;
}
