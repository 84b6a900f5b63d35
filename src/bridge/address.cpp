/*
 * Converts IP addresses between the variant value, octet vectors and text. The variant holds its
 * number as raw memory, while the octet conversions shift the number byte by byte, so their order
 * doesn't depend on the host. The version picks the conversion on the way out; the octet count or
 * an early colon picks it on the way in. The text parsers assign their output only after the whole
 * text is accepted, so a failure leaves the caller's value unchanged.
 */
#include "bridge/address.h"

#include <cstdio>
#include <string>

#include "platform/address_text.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace zul::types {
namespace {
ZUL_SHARED_GATE(VariantVersionGate)  // "T::version == type()"
}  // namespace

IpV4Address IpAddressVariant::AsIpV4() const {
    IpV4Address v4;
    ZUL_ASSERT_SHARED(VariantVersionGate(), m_version == IpV4Address::version, "T::version == type()");
    // The version is tested again because execution can continue after the assertion. Without this
    // test, the first four bytes of an IPv6 value would be returned as an IPv4 address; with it,
    // v4 keeps its zero default.
    if (m_version == IpV4Address::version) std::memcpy(&v4.address, m_storage, 4);
    return v4;
}

IpV6Address IpAddressVariant::AsIpV6() const {
    IpV6Address v6;
    ZUL_ASSERT_SHARED(VariantVersionGate(), m_version == IpV6Address::version, "T::version == type()");
    // Storage has the layout of IpV6Halves, low half first, because the constructor copied it from
    // one.
    if (m_version == IpV6Address::version) std::memcpy(&v6.address, m_storage, 16);
    return v6;
}

void IpAddressVariant::SetRaw(std::uint32_t version, const std::uint8_t* bytes, std::size_t count) {
    // All 16 bytes are cleared because operator== compares all of them: bytes left from an earlier
    // IPv6 value would make two equal IPv4 values differ. For the same reason bytes must not point
    // into this object's own storage.
    std::memset(m_storage, 0, sizeof m_storage);
    if (count > sizeof m_storage) count = sizeof m_storage;
    if (count != 0) std::memcpy(m_storage, bytes, count);
    // The version is stored unchecked, so type() can return something other than 0, 4 or 6, and
    // each switch on it needs a default.
    m_version = version;
}

}  // namespace zul::types

namespace ts_zul {
namespace {

constexpr char kConverterHelpers[] = "include/components/compatibility_layer/converter_helpers";

void PutBigEndian(std::uint8_t* out, std::uint64_t value, int bytes) {
    // Fills from the last byte backwards, taking the low eight bits each time: 0xC0A80001 in 4
    // bytes becomes C0 A8 00 01.
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint64_t GetBigEndian(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}

zul::string8_t Narrow(const std::string& text) { return zul::string8_t(text.data(), text.data() + text.size()); }

// One IPv4 part: decimal, octal after a leading 0, hexadecimal after 0x; at most 255.
bool ParseV4Part(const char* text, std::size_t length, std::size_t& pos, std::uint32_t& value) {
    unsigned base = 10;
    // Only a 0x prefix is skipped. A plain leading zero stays in place and is read as the first
    // octal digit, so "0" gives 0, "010" gives 8 and "08" fails on the digit 8.
    if (pos < length && text[pos] == '0') {
        if (pos + 1 < length && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
            base = 16;
            pos += 2;
        } else {
            base = 8;
        }
    }
    // Taken after the prefix, so "0x" with no digits behind it counts as an empty part and fails.
    const std::size_t start = pos;
    value = 0;
    for (; pos < length; ++pos) {
        const char c = text[pos];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        if (digit >= base) return false;
        value = value * base + digit;
        // Checking after each digit also rules out overflow, however long the part is: value is at
        // most 255 before the next multiplication.
        if (value > 255) return false;
    }
    // An octal part is its leading zero at least.
    return pos != start || base == 8;
}

// The length is compared first so that the character at text[length] is never read.
bool EndsHere(const char* text, std::size_t length, std::size_t pos) { return pos == length || text[pos] == '\0'; }

}  // namespace

octets_t IpV4ToOctets(std::uint32_t address) {
    octets_t octets;
    octets.resize(4);
    PutBigEndian(octets.data(), address, 4);
    return octets;
}

std::uint32_t OctetsToIpV4(const octets_t& octets) {
    // GetBigEndian reads four bytes without knowing the vector's size, so the count must be
    // checked before the call.
    ZUL_CHECK_AT(kConverterHelpers, 26, octets.size() == 4);
    return static_cast<std::uint32_t>(GetBigEndian(octets.data(), 4));
}

octets_t IpV6ToOctets(std::uint64_t low, std::uint64_t high) {
    octets_t octets;
    octets.resize(16);
    // Octets start with the high half, the reverse of the halves' order in memory: low 1 and high
    // 0 give fifteen zero octets and then 1.
    PutBigEndian(octets.data(), high, 8);
    PutBigEndian(octets.data() + 8, low, 8);
    return octets;
}

IpV6Halves OctetsToIpV6(const octets_t& octets) {
    ZUL_CHECK_AT(kConverterHelpers, 45, octets.size() == 16);
    return IpV6Halves{GetBigEndian(octets.data() + 8, 8), GetBigEndian(octets.data(), 8)};
}

octets_t IpAddressToOctets(const zul::types::IpAddressVariant& address) {
    switch (address.type()) {
        case 0:
            return octets_t();
        case 4:
            return IpV4ToOctets(address.AsIpV4().address);
        case 6: {
            const IpV6Halves v6 = address.AsIpV6().address;
            return IpV6ToOctets(v6.low, v6.high);
        }
        default:
            // Reached for a version that SetRaw stored as it came. The failed check throws, so no
            // return follows.
            ZUL_CHECK_AT(kConverterHelpers, 91, false) << "Unknown ip type = " << address.type();
    }
}

zul::types::IpAddressVariant OctetsToIpAddress(const octets_t& octets) {
    switch (octets.size()) {
        case 0:
            return zul::types::IpAddressVariant();
        case 4:
            return zul::types::IpAddressVariant(zul::types::IpV4Address{OctetsToIpV4(octets)});
        case 16:
            return zul::types::IpAddressVariant(zul::types::IpV6Address{OctetsToIpV6(octets)});
        default:
            ZUL_CHECK_AT(kConverterHelpers, 106, false) << "Unexpected number of octets: " << octets.size() << "!";
    }
}

zul::string8_t IpV4ToText(std::uint32_t address) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                                (address >> 8) & 0xFF, address & 0xFF);
    return zul::string8_t(text, text + n);
}

std::string IpV6GroupsText(const std::uint16_t (&groups)[8], int count) {
    int bestStart = -1;
    // Starting at 1 with a strict comparison below means a single zero group stays "0" and the
    // first of equal runs wins: 2001:db8:0:0:1:0:0:1 becomes "2001:db8::1:0:0:1".
    int bestLength = 1;
    for (int i = 0; i < count;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < count && groups[j] == 0) ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    std::string text;
    char buffer[8];
    for (int i = 0; i < count; ++i) {
        if (i == bestStart) {
            text += "::";
            // Skips one group less than the run, as the loop's own increment takes the last one.
            i += bestLength - 1;
            continue;
        }
        // After "::" the text already ends in a colon, so no separator is added.
        if (!text.empty() && text.back() != ':') text += ':';
        std::snprintf(buffer, sizeof buffer, "%x", groups[i]);
        text += buffer;
    }
    return text;
}

zul::string8_t IpV6ToText(const IpV6Halves& address) {
    std::uint16_t groups[8];
    for (int i = 0; i < 4; ++i) {
        groups[i] = static_cast<std::uint16_t>(address.high >> (48 - 16 * i));
        groups[4 + i] = static_cast<std::uint16_t>(address.low >> (48 - 16 * i));
    }
    const std::uint64_t lowTop = address.low >> 32;
    // The tail is dotted when the high half is zero and the low half is either a number from 65536
    // to 2^32 - 1 or has 0xFFFF or 0xFFFF0000 as its upper 32 bits, or when the sixth group is
    // 0x5EFE, whatever the high half. The lower bound keeps "::" and "::1" in plain groups.
    const bool embedsV4 = (address.high == 0 && ((address.low < (1ull << 32) && address.low >= 65536) ||
                                                 lowTop == 0xFFFFull || lowTop == 0xFFFF0000ull)) ||
                          (lowTop & 0xFFFF) == 0x5EFE;
    // The last two groups hold the same 32 bits as the dotted tail, so they are left out, and a
    // run of zeros can't extend into them.
    const int hexGroups = embedsV4 ? 6 : 8;

    std::string text = IpV6GroupsText(groups, hexGroups);
    if (embedsV4) {
        if (!text.empty() && text.back() != ':') text += ':';
        const zul::string8_t v4 = IpV4ToText(static_cast<std::uint32_t>(address.low));
        text.append(v4.data(), v4.size());
    }
    return Narrow(text);
}

zul::result_t ParseIpV4Text(const char* text, std::size_t length, std::uint32_t& address) {
    std::size_t pos = 0;
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part != 0) {
            if (pos >= length || text[pos] != '.') return zul::eUnspecified;
            ++pos;
        }
        std::uint32_t octet = 0;
        if (!ParseV4Part(text, length, pos, octet)) return zul::eUnspecified;
        value = (value << 8) | octet;
    }
    if (pos < length && text[pos] == ':') {
        ++pos;
        const std::size_t start = pos;
        std::uint32_t port = 0;
        while (pos < length && text[pos] >= '0' && text[pos] <= '9') {
            port = port * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            // Tested per digit, so a long port can't wrap around to an acceptable number.
            if (port > 65535) return zul::eUnspecified;
            ++pos;
        }
        if (pos == start) return zul::eUnspecified;
    }
    if (!EndsHere(text, length, pos)) return zul::eUnspecified;
    address = value;
    return zul::sOk;
}

zul::result_t ParseIpV6Text(const char* text, std::size_t length, IpV6Halves& address) {
    // The standard parser wants a terminated text without a zone; both are checked here.
    std::size_t end = 0;
    while (end < length && text[end] != '\0') ++end;
    // A length equal to the capacity is refused too, since the terminator needs the last place.
    if (end == 0 || end >= platform::kIpV6AddressTextCapacity) return zul::eInvalidArgument;
    char terminated[platform::kIpV6AddressTextCapacity];
    std::memcpy(terminated, text, end);
    terminated[end] = '\0';
    std::uint8_t bytes[16];
    if (!platform::ParseIpV6AddressText(terminated, bytes)) return zul::eInvalidArgument;
    address = IpV6Halves{GetBigEndian(bytes + 8, 8), GetBigEndian(bytes, 8)};
    return zul::sOk;
}

zul::string8_t IpAddressToText(const zul::types::IpAddressVariant& address) {
    switch (address.type()) {
        case 4:
            return IpV4ToText(address.AsIpV4().address);
        case 6:
            return IpV6ToText(address.AsIpV6().address);
        // An unknown version gives empty text just like version 0, whereas IpAddressToOctets
        // throws for it.
        default:
            return zul::string8_t();
    }
}

zul::result_t ParseIpAddressVariantText(const char* text, std::size_t length, zul::types::IpAddressVariant& address) {
    if (length == 0 || text[0] == '\0') {
        address = zul::types::IpAddressVariant();
        return zul::sOk;
    }
    bool colon = false;
    for (std::size_t i = 0; i < length && i < 6 && text[i] != '\0'; ++i) colon = colon || text[i] == ':';
    if (colon) {
        IpV6Halves v6;
        // The IPv6 parser's own error code is replaced, so both branches fail with the same
        // result.
        if (zul::Failed(ParseIpV6Text(text, length, v6))) return zul::eUnspecified;
        address = zul::types::IpAddressVariant(zul::types::IpV6Address{v6});
        return zul::sOk;
    }
    std::uint32_t v4 = 0;
    if (zul::Failed(ParseIpV4Text(text, length, v4))) return zul::eUnspecified;
    address = zul::types::IpAddressVariant(zul::types::IpV4Address{v4});
    return zul::sOk;
}

}  // namespace ts_zul
