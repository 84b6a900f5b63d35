// The debug identity of an image from its header bytes. Properties: reading never goes past the
// given bytes (the sanitizer checks a copy of exactly that size); a result is 0 or one of the two
// documented codes; a found identity formats into the documented shape; module names never
// hold a separator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "zul/exceptions_image.h"

namespace {

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void Identity(const std::uint8_t* data, std::size_t size) {
    // A heap copy of exactly size bytes, so that a read one byte too far is caught.
    std::vector<std::uint8_t> image(data, data + size);
    zul::detail::ImageIdentity identity;
    const zul::result_t rc = zul::detail::ReadImageIdentity(image.data(), image.size(), identity);
    FUZZ_CHECK(rc == zul::sOk || rc == static_cast<zul::result_t>(0x8000005a) ||
               rc == static_cast<zul::result_t>(0x8000005c));
    if (rc != zul::sOk || !identity.hasIdentity) return;
    char buffer[zul::detail::kImageIdentityTextCapacity];
    const std::size_t n = zul::detail::FormatImageIdentity(identity, buffer);
    FUZZ_CHECK(n >= 38 && n <= 47);
    const std::string_view text(buffer, n);
    for (std::size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        FUZZ_CHECK(dash ? text[i] == '-' : IsUpperHex(text[i]));
    }
    FUZZ_CHECK(text[36] == ',');
    std::uint64_t age = 0;
    for (std::size_t i = 37; i < n; ++i) {
        FUZZ_CHECK(text[i] >= '0' && text[i] <= '9');
        age = age * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    FUZZ_CHECK(age == identity.age);
}

void ShortName(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    std::string_view name;
    const bool found = zul::detail::ModuleShortName(path, name);
    if (!found) return;
    FUZZ_CHECK(!name.empty() || path.empty());  // an empty path is its own (empty) name
    FUZZ_CHECK(name.find('\\') == std::string_view::npos && name.find('/') == std::string_view::npos);
    FUZZ_CHECK(path.size() >= name.size() && path.substr(path.size() - name.size()) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Identity(data, size);
    ShortName(data, size);
    return 0;
}
