// Base64 text of byte values in product strings. Properties: the input's bytes encode to
// ceil(8n/6) characters of the alphabet without "=" and decode back to themselves, through the
// narrow codec and through product strings; the input read as text decodes exactly when a
// reference model accepts it, to the model's bytes, and a text that fails leaves nothing; the
// root's heap is balanced once the strings are gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/base64_string.h"
#include "fuzz_check.h"
#include "fuzz_host.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The decoder's rules written plainly: digits of the alphabet, then "=" only to complete the last
// group of four, and never a single digit over.
std::optional<std::vector<std::uint8_t>> Model(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && kAlphabet.find(text[digits]) != std::string_view::npos) ++digits;
    const std::size_t padding = text.size() - digits;
    for (std::size_t i = digits; i < text.size(); ++i) {
        if (text[i] != '=') return std::nullopt;
    }
    if (digits % 4 == 1) return std::nullopt;
    if (padding > 0 && (digits % 4 == 0 || padding != 4 - digits % 4)) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits; i += 4) {
        std::uint32_t group = 0;
        const std::size_t n = std::min<std::size_t>(4, digits - i);  // 2 to 4
        for (std::size_t k = 0; k < 4; ++k) group = (group << 6) | (k < n ? kAlphabet.find(text[i + k]) : 0);
        for (std::size_t k = 0; k < n - 1; ++k) bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
    }
    return bytes;
}

std::vector<std::uint8_t> Of(const zul::blob_t& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BalancedBlocks balance;
    {
        const std::vector<std::uint8_t> input(data, data + size);

        // Bytes to text and back.
        const zul::string8_t text = ts_zul::Base64EncodeUnpadded(data, size);
        const std::string_view encoded(text.data(), text.size());
        FUZZ_CHECK(encoded.size() == (size * 8 + 5) / 6);
        FUZZ_CHECK(encoded.find_first_not_of(kAlphabet) == std::string_view::npos);
        zul::blob_t decoded;
        FUZZ_CHECK(ts_zul::Base64DecodeStrict(encoded, decoded));
        FUZZ_CHECK(Of(decoded) == input);

        zul::blob_t blob;
        for (const std::uint8_t b : input) blob.push_back(b);
        const cStringObj stored = ts_zul::ConvertBlobToBase64CStringObj(blob);
        FUZZ_CHECK(stored.length() == encoded.size());
        FUZZ_CHECK(Of(ts_zul::ConvertBase64CStringObjToBlob(stored)) == input);

        // The input as text against the model.
        const std::string_view asText(reinterpret_cast<const char*>(data), size);
        zul::blob_t out;
        const bool accepted = ts_zul::Base64DecodeStrict(asText, out);
        const auto expected = Model(asText);
        FUZZ_CHECK(accepted == expected.has_value());
        if (accepted) {
            FUZZ_CHECK(Of(out) == *expected);
        } else {
            FUZZ_CHECK(out.empty());
        }
    }
    FUZZ_CHECK(balance.Balanced());
    return 0;
}
