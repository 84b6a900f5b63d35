// IP addresses from outside text and stored bytes. Properties: whatever parses prints as text that
// parses back to the same address; the printed IPv6 form is the canonical one (printing it again
// gives the same text); stored bytes that read write back to the same leading bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/address.h"
#include "bridge/address_serialization.h"
#include "fuzz_check.h"

namespace {

using namespace ts_zul;

void Texts(const char* text, std::size_t size) {
    std::uint32_t v4 = 0;
    if (ParseIpV4Text(text, size, v4) == zul::sOk) {
        const zul::string8_t printed = IpV4ToText(v4);
        std::uint32_t again = 0;
        FUZZ_CHECK(ParseIpV4Text(printed.data(), printed.size(), again) == zul::sOk);
        FUZZ_CHECK(again == v4);
        FUZZ_CHECK(OctetsToIpV4(IpV4ToOctets(v4)) == v4);
    }
    IpV6Halves v6;
    if (ParseIpV6Text(text, size, v6) == zul::sOk) {
        const zul::string8_t printed = IpV6ToText(v6);
        IpV6Halves again;
        FUZZ_CHECK(ParseIpV6Text(printed.data(), printed.size(), again) == zul::sOk);
        FUZZ_CHECK(again == v6);
        const zul::string8_t twice = IpV6ToText(again);
        FUZZ_CHECK(std::string(twice.data(), twice.size()) == std::string(printed.data(), printed.size()));
        FUZZ_CHECK(OctetsToIpV6(IpV6ToOctets(v6.low, v6.high)) == v6);
    }
    zul::types::IpAddressVariant variant;
    if (ParseIpAddressVariantText(text, size, variant) == zul::sOk) {
        const zul::string8_t printed = IpAddressToText(variant);
        zul::types::IpAddressVariant again;
        FUZZ_CHECK(ParseIpAddressVariantText(printed.data(), printed.size(), again) == zul::sOk);
        FUZZ_CHECK(again == variant);
        FUZZ_CHECK(OctetsToIpAddress(IpAddressToOctets(variant)) == variant);

        zul::string8_t stored;
        FUZZ_CHECK(WriteAddressText(variant, stored) == zul::sOk);
        zul::types::IpAddressVariant read;
        FUZZ_CHECK(ReadAddressText(stored.data(), stored.size(), read) == zul::sOk);
        FUZZ_CHECK(read == variant);
    }
}

template <class Value>
void Bytes(const std::uint8_t* data, std::size_t size) {
    Value value;
    if (ReadAddressBytes(data, size, value) != zul::sOk) return;
    zul::blob_t written;
    FUZZ_CHECK(WriteAddressBytes(value, written) == zul::sOk);
    FUZZ_CHECK(written.size() <= size);
    Value again;
    FUZZ_CHECK(ReadAddressBytes(written.data(), written.size(), again) == zul::sOk);
    FUZZ_CHECK(again == value);
    if constexpr (!std::is_same_v<Value, zul::types::IpAddressVariant>) {
        // The fixed forms are the bytes themselves.
        FUZZ_CHECK(std::memcmp(written.data(), data, written.size()) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Texts(reinterpret_cast<const char*>(data), size);
    Bytes<zul::types::IpV4Address>(data, size);
    Bytes<zul::types::IpV6Address>(data, size);
    Bytes<zul::types::IpAddressVariant>(data, size);
    return 0;
}
