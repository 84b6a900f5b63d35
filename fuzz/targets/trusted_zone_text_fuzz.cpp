// The trusted zone's outside texts: IP address text forms and hexadecimal hash texts.
// IP properties: whatever reads writes as text that reads back to the same
// address, and writing that again gives the same text; the written IPv6 text is one that the C
// library reads to the same 16 bytes; a plain dotted quad that the C library reads, this reader
// reads to the same number; a host text that reads gives a host text that reads back the same.
// Hex properties: bytes written as text read back pair by pair to the same bytes; a pair reads
// exactly when both characters are hexadecimal digits of either case, and then as their value.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "bridge/ip_text_forms.h"
#include "converters/app/trusted_zone/trusted_zone_text.h"
#include "fuzz_check.h"

namespace {

using namespace ts_zul::ip_text;
using zul::types::IpAddressVariant;

template <std::size_t N>
std::string Str(const FixedText<N>& text) {
    return std::string(text.data(), text.size());
}

void CheckIpV6Written(const ts_zul::IpV6Halves& halves) {
    FixedText<kAddressTextCapacity> text;
    FormatIpV6Text(halves.high, halves.low, text);
    const std::string written = Str(text);
    ts_zul::IpV6Halves again;
    FUZZ_CHECK(ParseIpV6Text(written.data(), written.data() + written.size(), again) == zul::sOk);
    FUZZ_CHECK(again == halves);
    FixedText<kAddressTextCapacity> twice;
    FormatIpV6Text(again.high, again.low, twice);
    FUZZ_CHECK(Str(twice) == written);

    std::uint8_t expected[16];
    for (int i = 0; i < 8; ++i) {
        expected[i] = static_cast<std::uint8_t>(halves.high >> (56 - 8 * i));
        expected[8 + i] = static_cast<std::uint8_t>(halves.low >> (56 - 8 * i));
    }
    in6_addr system{};
    FUZZ_CHECK(inet_pton(AF_INET6, written.c_str(), &system) == 1);
    FUZZ_CHECK(std::memcmp(&system, expected, 16) == 0);
}

void CheckVariant(const char* text, std::size_t size) {
    IpAddressVariant variant;
    if (ReadIpAddressText(text, size, variant) != zul::sOk) return;
    const std::string written = Str(WriteIpAddressText(variant));
    IpAddressVariant again;
    FUZZ_CHECK(ReadIpAddressText(written.data(), written.size(), again) == zul::sOk);
    FUZZ_CHECK(again == variant);
    FUZZ_CHECK(Str(WriteIpAddressText(again)) == written);
}

void CheckIpV4(const char* text, std::size_t size) {
    zul::types::IpV4Address v4;
    const bool read = ReadIpV4AddressText(text, size, v4) == zul::sOk;
    if (read) {
        const std::string written = Str(WriteIpV4AddressText(v4));
        zul::types::IpV4Address again;
        FUZZ_CHECK(ReadIpV4AddressText(written.data(), written.size(), again) == zul::sOk);
        FUZZ_CHECK(again == v4);
    }
    const std::string zeroEnded(text, size);
    in_addr system{};
    if (zeroEnded.find('\0') == std::string::npos && inet_pton(AF_INET, zeroEnded.c_str(), &system) == 1) {
        FUZZ_CHECK(read);
        FUZZ_CHECK(v4.address == ntohl(system.s_addr));
    }
}

void CheckHostText(const char* text, std::size_t size) {
    std::u16string wide(text, text + size);
    IpAddressVariant address;
    if (!HostTextToIpAddress(wide.data(), wide.size(), address)) return;
    FUZZ_CHECK(address.type() == 4 || address.type() == 6);
    const zul::string16_t host = IpAddressToHostText(address);
    FUZZ_CHECK(!host.empty());
    IpAddressVariant again;
    FUZZ_CHECK(HostTextToIpAddress(host.data(), host.size(), again));
    FUZZ_CHECK(again == address);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void CheckHex(const std::uint8_t* data, std::size_t size) {
    using namespace pex_settings_compatibility::trusted_zone;
    const zul::string8_t text = BytesToHexString(data, size);
    FUZZ_CHECK(text.size() == 2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        FUZZ_CHECK(HexCharPairToByte(text.data()[2 * i], text.data()[2 * i + 1]) == data[i]);
    }
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char high = static_cast<char>(data[i]);
        const char low = static_cast<char>(data[i + 1]);
        const bool hex = HexValue(high) >= 0 && HexValue(low) >= 0;
        try {
            const std::uint8_t value = HexCharPairToByte(high, low);
            FUZZ_CHECK(hex);
            FUZZ_CHECK(value == HexValue(high) * 16 + HexValue(low));
        } catch (const std::runtime_error& e) {
            FUZZ_CHECK(!hex);
            FUZZ_CHECK(std::strcmp(e.what(), "non hex char") == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ts_zul::IpV6Halves v6;
    if (ParseIpV6Text(text, text + size, v6) == zul::sOk) CheckIpV6Written(v6);
    CheckVariant(text, size);
    CheckIpV4(text, size);
    CheckHostText(text, size);
    CheckHex(data, size);
    // Any 16 bytes are an address that writes and reads back.
    if (size >= 16) {
        ts_zul::IpV6Halves raw;
        std::memcpy(&raw.high, data, 8);
        std::memcpy(&raw.low, data + 8, 8);
        CheckIpV6Written(raw);
    }
    return 0;
}
