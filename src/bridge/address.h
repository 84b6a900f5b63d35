#pragma once
// IP addresses between the framework's address values, octet vectors (most significant octet
// first) and text. IPv4 numbers keep the first written octet in their most significant byte;
// IPv6 numbers are two 64-bit halves, low half first in memory, the first written octet being
// the most significant byte of the high half.
#include <cstdint>
#include <string>
#include <cstring>

#include "zul/result.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace ts_zul {

using octets_t = zul::types::vector_t<std::uint8_t>;

struct IpV6Halves {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    friend bool operator==(const IpV6Halves&, const IpV6Halves&) = default;
};

}  // namespace ts_zul

namespace zul::types {

// The framework's IPv4-only value.
struct IpV4Address {
    using address_type = std::uint32_t;
    static constexpr std::uint32_t version = 4;
    address_type address = 0;

    friend bool operator==(const IpV4Address&, const IpV4Address&) = default;
};

// The framework's IPv6-only value: 16 bytes, the low half first.
struct IpV6Address {
    using address_type = ts_zul::IpV6Halves;
    static constexpr std::uint32_t version = 6;
    address_type address;

    friend bool operator==(const IpV6Address&, const IpV6Address&) = default;
};
static_assert(sizeof(IpV6Address) == 16);

// One of none (version 0), IPv4 or IPv6 in 16 bytes of storage.
class IpAddressVariant {
public:
    using address_type = std::uint8_t[16];

    IpAddressVariant() = default;
    explicit IpAddressVariant(IpV4Address v4) : m_version(4) { std::memcpy(m_storage, &v4.address, 4); }
    explicit IpAddressVariant(IpV6Address v6) : m_version(6) { std::memcpy(m_storage, &v6.address, 16); }

    std::uint32_t type() const { return m_version; }
    const std::uint8_t* storage() const { return m_storage; }

    // Reading the value as the other version is reported once ("T::version == type()") and
    // gives the zero address of the asked version.
    IpV4Address AsIpV4() const;
    IpV6Address AsIpV6() const;

    // Sets any version, as a deserializer finds it; the storage is zeroed.
    void SetRaw(std::uint32_t version, const std::uint8_t* bytes, std::size_t count);

    friend bool operator==(const IpAddressVariant& a, const IpAddressVariant& b) {
        return a.m_version == b.m_version && std::memcmp(a.m_storage, b.m_storage, 16) == 0;
    }

private:
    alignas(8) std::uint8_t m_storage[16] = {};
    std::uint32_t m_version = 0;
};

}  // namespace zul::types

namespace ts_zul {

// Octets of numbers and back; the reverse conversions need exactly 4 or 16 octets and throw
// zul::CheckFailedException otherwise.
octets_t IpV4ToOctets(std::uint32_t address);
std::uint32_t OctetsToIpV4(const octets_t& octets);
octets_t IpV6ToOctets(std::uint64_t low, std::uint64_t high);
IpV6Halves OctetsToIpV6(const octets_t& octets);
// Version 0: no octets; 4 and 6 their octets; another version throws.
octets_t IpAddressToOctets(const zul::types::IpAddressVariant& address);
// 0, 4 or 16 octets; another count throws.
zul::types::IpAddressVariant OctetsToIpAddress(const octets_t& octets);

// Dotted decimal, most significant octet first.
zul::string8_t IpV4ToText(std::uint32_t address);
// Lower-case groups, the longest run of two or more zero groups shortened to "::" (the first
// of equal runs), and dotted decimal for the last 32 bits of addresses that embed IPv4.
zul::string8_t IpV6ToText(const IpV6Halves& address);
// The hexadecimal groups of an IPv6 text: the first `count` groups (8, or 6 when an IPv4 tail
// follows), the longest run of at least two zero groups (the first of equal runs) written "::".
std::string IpV6GroupsText(const std::uint16_t (&groups)[8], int count);
// Four parts of decimal, octal (leading 0) or hexadecimal (0x) numbers up to 255, then
// optionally ":" and a decimal port up to 65535 that is dropped; the text ends there or at a
// zero character. 0x8000004b otherwise.
zul::result_t ParseIpV4Text(const char* text, std::size_t length, std::uint32_t& address);
// Hexadecimal groups with one optional "::" and an optional dotted IPv4 tail, no zone.
// 0x80000046 for a text that is not such an address.
zul::result_t ParseIpV6Text(const char* text, std::size_t length, IpV6Halves& address);

// Text of a variant: empty for version 0. Reading: empty (or starting with a zero character)
// gives version 0; ":" among the first six characters reads IPv6, else IPv4; 0x8000004b when
// the text is neither.
zul::string8_t IpAddressToText(const zul::types::IpAddressVariant& address);
zul::result_t ParseIpAddressVariantText(const char* text, std::size_t length, zul::types::IpAddressVariant& address);

}  // namespace ts_zul
