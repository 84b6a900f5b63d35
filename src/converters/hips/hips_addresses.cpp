/*
 * Converts address and port lists between the product's records and the compatible rows, on top of
 * its own text parser and formatter for IPv4 and IPv6. Address texts go through ReadAddress, which
 * tries IPv4 first and then IPv6. Towards the compatible side, GetType decides what a record
 * stands for, and that guides the choice of row type. On the way back, a host name text is tried
 * as a range, then as an address with an optional prefix, and stays a name if both fail. Those
 * lists are built aside and appended at the end.
 */
#include "converters/hips/hips_addresses.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bridge/address.h"
#include "bridge/address_records.h"
#include "bridge/tessel/string.h"
#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_text.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "zul/std_exceptions.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

enum class Radix { kDecimal, kOctal, kHex };

// The radix is kept beside the value because ParseIPv4 opens its short forms to decimal parts
// only.
struct Part {
    std::uint64_t value = 0;
    Radix radix = Radix::kDecimal;
};

bool IsDigitIn(char c, Radix radix) {
    switch (radix) {
        case Radix::kDecimal:
            return c >= '0' && c <= '9';
        case Radix::kOctal:
            return c >= '0' && c <= '7';
        case Radix::kHex:
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return false;
}

// Expects a character that IsDigitIn has accepted; the last line takes whatever is left for an
// upper-case hex digit.
unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// One part of an IPv4 text; a value beyond 32 bits is refused rather than wrapped.
bool ParseV4Part(std::string_view text, Part& out) {
    if (text.empty()) return false;
    std::size_t pos = 0;
    Radix radix = Radix::kDecimal;
    // A leading 0x means hex and a leading 0 octal, so 0x10 is 16, 010 is 8 and 08 is refused. A
    // lone 0 stays decimal, and 0x without digits is refused.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = Radix::kHex;
        pos = 2;
        if (pos == text.size()) return false;
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = Radix::kOctal;
        pos = 1;
    }
    const unsigned base = radix == Radix::kHex ? 16 : radix == Radix::kOctal ? 8 : 10;
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsDigitIn(text[pos], radix)) return false;
        value = value * base + DigitValue(text[pos]);
        // Checked after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit arithmetic cannot overflow.
        if (value > 0xFFFFFFFFull) return false;
    }
    out.value = value;
    out.radix = radix;
    return true;
}

// Empty pieces are kept: 1..2 split at the dot gives three parts and an empty text gives one,
// which lets the callers refuse stray separators.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t next = text.find(separator, start);
        if (next == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, next - start));
        start = next + 1;
    }
}

// A dotted quad of decimal parts of one to three digits, each at most 255.
bool ParseDottedQuad(std::string_view text, std::uint32_t& out) {
    const std::vector<std::string_view> parts = Split(text, '.');
    if (parts.size() != 4) return false;
    std::uint32_t value = 0;
    for (std::string_view p : parts) {
        if (p.empty() || p.size() > 3) return false;
        unsigned octet = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
            // Leading zeros stay decimal here, so 010 is 10, while ParseV4Part reads it as octal
            // 8.
            octet = octet * 10 + static_cast<unsigned>(c - '0');
        }
        if (octet > 255) return false;
        value = (value << 8) | octet;
    }
    out = value;
    return true;
}

// Groups of one side of "::" (or of the whole text), the dotted tail counting as two groups.
bool ParseV6Groups(std::string_view text, bool tailAllowed, std::vector<std::uint16_t>& groups) {
    // An empty side adds no groups, which is how a bare :: and texts such as ::1 or fe80:: are
    // accepted.
    if (text.empty()) return true;
    const std::vector<std::string_view> parts = Split(text, ':');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view p = parts[i];
        if (p.find('.') != std::string_view::npos) {
            std::uint32_t v4 = 0;
            if (!tailAllowed || i + 1 != parts.size() || !ParseDottedQuad(p, v4)) return false;
            groups.push_back(static_cast<std::uint16_t>(v4 >> 16));
            groups.push_back(static_cast<std::uint16_t>(v4));
            continue;
        }
        // Refuses the empty part that a lone colon at either end leaves behind.
        if (p.empty() || p.size() > 4) return false;
        unsigned value = 0;
        for (char c : p) {
            if (!IsDigitIn(c, Radix::kHex)) return false;
            value = value * 16 + DigitValue(c);
        }
        groups.push_back(static_cast<std::uint16_t>(value));
    }
    return true;
}

// Group 0 ends up in the top 16 bits of high and group 4 in the top 16 bits of low: 2001:db8::1
// gives high 0x20010db800000000 and low 1.
ts_zul::IpV6Halves FromGroups(const std::uint16_t (&groups)[8]) {
    ts_zul::IpV6Halves v;
    for (int i = 0; i < 4; ++i) {
        v.high = (v.high << 16) | groups[i];
        v.low = (v.low << 16) | groups[4 + i];
    }
    return v;
}

std::string V4Text(std::uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return buffer;
}

std::string V6Text(const cIpV6Address& address) {
    std::uint16_t groups[8];
    for (int i = 0; i < 4; ++i) {
        groups[i] = static_cast<std::uint16_t>(address.m_high >> (48 - 16 * i));
        groups[4 + i] = static_cast<std::uint16_t>(address.m_low >> (48 - 16 * i));
    }
    const std::uint32_t last32 = static_cast<std::uint32_t>(address.m_low);
    const bool upper96Zero = address.m_high == 0 && (address.m_low >> 32) == 0;
    const bool mapped = address.m_high == 0 && (address.m_low >> 32) == 0xFFFF;
    const bool isatap = groups[4] == 0 && groups[5] == 0x5EFE;
    // The last 32 bits are written as a quad for IPv4-mapped addresses, for ISATAP ones (groups 4
    // and 5 are 0 and 5efe), and where the upper 96 bits are zero and the rest is at least
    // 0x10000. So ::102:304 takes the dotted form, while ::1 stays hex.
    const bool dotted = (upper96Zero && last32 >= 0x00010000u) || mapped || isatap;
    const int hexGroups = dotted ? 6 : 8;

    std::string text = ts_zul::IpV6GroupsText(groups, hexGroups);
    if (dotted) {
        // The hex text may already close with a colon, and one more would spoil the address.
        if (!text.empty() && text.back() != ':') text += ':';
        text += V4Text(last32);
    }
    if (!address.m_zone.empty()) {
        zul::string8_t zone;
        tessel::ToString8(zone, address.m_zone);
        text += '%';
        text.append(zone.data(), zone.size());
    }
    return text;
}

void SetV6(cIpAddress& out, const ts_zul::IpV6Halves& v, const std::string& zone) {
    // Converted before out is touched, so that a failed allocation leaves the address unchanged.
    cStringObj zoneText;
    if (!zone.empty() && tessel::Failed(zoneText.assign(zone.c_str(), tessel::cCP_ANSI))) throw zul::bad_alloc();
    out.m_version = 6;
    out.m_ipV6.m_low = v.low;
    out.m_ipV6.m_high = v.high;
    out.m_ipV6.m_zone = std::move(zoneText);
}

// Writes the address and the prefix limit only when the text parses, and each version sets just
// its own fields beside m_version. The two notations cannot be confused: an IPv6 text needs a
// colon, which no IPv4 part accepts.
bool ReadAddress(cIpAddress& address, std::string_view text, bool shortForms, std::uint8_t* prefixLimit) {
    std::uint32_t v4 = 0;
    if (ParseIPv4(text, shortForms, v4)) {
        address.m_version = 4;
        address.m_ipV4 = v4;
        if (prefixLimit) *prefixLimit = 32;
        return true;
    }
    ts_zul::IpV6Halves v6;
    std::string zone;
    if (ParseIPv6(text, v6, zone)) {
        SetV6(address, v6, zone);
        if (prefixLimit) *prefixLimit = 128;
        return true;
    }
    return false;
}

// Address texts are ASCII: any other unit makes the text no address.
std::string Narrow(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '\x01';
    return narrow;
}

std::u16string_view Trimmed(std::u16string_view text) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool ReadText(cIpAddress& out, std::u16string_view text) {
    cIpAddress parsed;
    if (!ReadAddress(parsed, Narrow(text), false, nullptr)) return false;
    if (tessel::Failed(out.Assign(parsed))) throw zul::bad_alloc();
    return true;
}

// "first-last" with exactly one "-" and an address on each side.
bool ReadRange(std::u16string_view text, cIpAddress& from, cIpAddress& to) {
    // A second dash anywhere refuses the text, even one inside a zone. The first address may
    // already be written when the second fails, so the pair counts only when the result is true.
    const std::size_t dash = text.find(u'-');
    if (dash == std::u16string_view::npos || text.find(u'-', dash + 1) != std::u16string_view::npos) return false;
    const std::u16string_view first = Trimmed(text.substr(0, dash));
    const std::u16string_view second = Trimmed(text.substr(dash + 1));
    return !first.empty() && !second.empty() && ReadText(from, first) && ReadText(to, second);
}

ZUL_SHARED_GATE(AddressElementGate)

// Commits a list built aside, so that a failure leaves the target as it was.
template <class T>
void AppendAll(cVector<T>& out, cVector<T>& built) {
    // The size to fall back to if a push fails halfway through.
    const std::uint32_t before = out.size();
    if (tessel::Failed(out.reserve(before + built.size()))) throw zul::bad_alloc();
    for (const T& item : built) {
        if (tessel::Failed(out.push_back(item))) {
            out.truncate(before);
            throw zul::bad_alloc();
        }
    }
}

}  // namespace

bool ParseIPv4(std::string_view text, bool shortForms, std::uint32_t& out) {
    const std::vector<std::string_view> parts = Split(text, '.');
    if (parts.size() > 4) return false;
    Part values[4];
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!ParseV4Part(parts[i], values[i])) return false;
    }
    if (parts.size() == 1) {
        if (shortForms && values[0].radix == Radix::kDecimal) {
            if (values[0].value > 255) return false;
            out = static_cast<std::uint32_t>(values[0].value) << 24;
            return true;
        }
        // Without shortForms, or for a hex or octal number, the value is the address itself: 10
        // gives 0.0.0.10.
        out = static_cast<std::uint32_t>(values[0].value);
        return true;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (values[i].value > 255) return false;
    }
    if (parts.size() < 4 && !(shortForms && values[parts.size() - 1].radix == Radix::kDecimal)) return false;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | (i < parts.size() ? static_cast<std::uint32_t>(values[i].value) : 0u);
    }
    out = value;
    return true;
}

// Groups before the :: fill the address from the front and those after it from the back, with
// zeros between: fe80::1:2 puts fe80 in group 0, and 1 and 2 in groups 6 and 7. The results are
// written only on success.
bool ParseIPv6(std::string_view text, ts_zul::IpV6Halves& out, std::string& zone) {
    std::string zoneText;
    if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
        zoneText = std::string(text.substr(percent + 1));
        // A percent sign must be followed by a zone of 1 to 15 characters.
        if (zoneText.empty() || zoneText.size() > 15) return false;
        text = text.substr(0, percent);
    }
    std::vector<std::uint16_t> left, right;
    const std::size_t gap = text.find("::");
    if (gap != std::string_view::npos) {
        // Searching from gap + 1 also catches three colons in a row.
        if (text.find("::", gap + 1) != std::string_view::npos) return false;
        const std::string_view head = text.substr(0, gap);
        const std::string_view tail = text.substr(gap + 2);
        if (!ParseV6Groups(head, false, left) || !ParseV6Groups(tail, true, right)) return false;
        // The gap must stand for at least one group, so eight written groups together with a ::
        // are refused.
        if (left.size() + right.size() > 7) return false;
    } else {
        if (!ParseV6Groups(text, true, left) || left.size() != 8) return false;
    }
    std::uint16_t groups[8] = {};
    for (std::size_t i = 0; i < left.size(); ++i) groups[i] = left[i];
    for (std::size_t i = 0; i < right.size(); ++i) groups[8 - right.size() + i] = right[i];
    out = FromGroups(groups);
    zone = std::move(zoneText);
    return true;
}

std::uint32_t IpAddressToString(const cIpAddress& address, char* buffer, std::uint32_t size) {
    std::string text;
    if (address.m_version == 4) text = V4Text(address.m_ipV4);
    if (address.m_version == 6) text = V6Text(address.m_ipV6);
    const std::uint32_t needed = static_cast<std::uint32_t>(text.size()) + 1;
    if (buffer != nullptr && size != 0) {
        const std::uint32_t n = needed <= size ? needed - 1 : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return needed;
}

std::string FormatIpAddress(const cIpAddress& address) {
    char buffer[128];
    IpAddressToString(address, buffer, sizeof buffer);
    return std::string(buffer);
}

bool IpAddressFromString(cIpAddress& address, std::string_view text) {
    return ReadAddress(address, text, false, nullptr);
}

bool IpAddressWithMaskFromString(cIpAddressWithMask& address, std::string_view text) {
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) {
        std::uint8_t prefix = 0;
        if (!ReadAddress(address.m_address, text, false, &prefix)) return false;
        address.m_prefixLength = prefix;
        return true;
    }
    const std::string_view digits = text.substr(slash + 1);
    if (digits.empty()) return false;
    unsigned prefix = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        prefix = prefix * 10 + static_cast<unsigned>(c - '0');
        // Checked per digit, so a long run of digits cannot overflow.
        if (prefix > 128) return false;
    }
    // Held apart until the prefix is checked against the version's limit, so that a refused text
    // does not change the caller's address.
    cIpAddress parsed;
    std::uint8_t limit = 0;
    if (!ReadAddress(parsed, text.substr(0, slash), true, &limit) || prefix > limit) return false;
    if (tessel::Failed(address.m_address.Assign(parsed))) throw zul::bad_alloc();
    address.m_prefixLength = static_cast<std::uint8_t>(prefix);
    return true;
}

bool ParseIpAddress(const cStringObj& text, cIpAddress& out) {
    return ReadText(out, std::u16string_view(text.c_str(), text.length()));
}

// The order of the tests settles mixed records: a host name wins over addresses, and two addresses
// win over a prefix. What is left counts as a single address, even a record with an empty address
// list and prefix 0.
NetAddressKind GetType(const cNetAddress& address) {
    if (!address.m_hostName.empty()) return NetAddressKind::tSymbolic;
    if (address.m_AddressIP.size() == 2) return NetAddressKind::tRange;
    if (address.m_addressWithMask.m_prefixLength != 0) return NetAddressKind::tSubnet;
    ZUL_ASSERT_TEXT(address.m_AddressIP.size() < 2, "m_AddressIP.size() < 2");
    return NetAddressKind::tSingleIp;
}

zul::types::vector_t<zul::anydescrptr_t> ConvertToPexAddresses(const cVector<cNetAddress>& addresses,
                                                               zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<zul::IAllocator> allocator;
    zul::GetInterface(serviceLocator, allocator);
    zul::types::vector_t<zul::anydescrptr_t> result;
    result.reserve(addresses.size());
    for (const cNetAddress& address : addresses) {
        const NetAddressKind kind = GetType(address);
        if (kind == NetAddressKind::tSubnet ||
            ((kind == NetAddressKind::tSingleIp || kind == NetAddressKind::tRange) && address.m_AddressIP.empty())) {
            zul::anydescrptr_t element(&SchemaTraits<IpAddressWithMask>::descriptor, allocator.raw());
            ConvertToPexIpAddressWithMask(address.m_addressWithMask, element.as<IpAddressWithMask>());
            result.push_back(std::move(element));
            continue;
        }
        zul::anydescrptr_t element(&SchemaTraits<Hips::HostnameAddress>::descriptor, allocator.raw());
        Hips::HostnameAddress& host = element.as<Hips::HostnameAddress>();
        if (kind == NetAddressKind::tSymbolic) {
            host.hostName =
                zul::string16_t(address.m_hostName.c_str(), address.m_hostName.c_str() + address.m_hostName.length());
        }
        // A range or a single address leaves the host name empty and is carried by this list
        // alone, from which ConvertFromPexAddresses rebuilds it.
        host.hostNameIPs.reserve(address.m_AddressIP.size());
        for (const cIpAddress& ip : address.m_AddressIP) host.hostNameIPs.push_back(ConvertToPexIpAddress(ip));
        result.push_back(std::move(element));
    }
    return result;
}

void ConvertFromPexAddresses(const zul::types::vector_t<zul::anydescrptr_t>& addresses, cVector<cNetAddress>& out) {
    cVector<cNetAddress> built;
    for (const zul::anydescrptr_t& element : addresses) {
        cNetAddress record;
        if (const auto* host = AnyBaseCast<Hips::HostnameAddress>(element)) {
            bool range = false;
            if (!host->hostName.empty()) {
                const std::u16string_view text(host->hostName.data(), host->hostName.size());
                cIpAddress from, to;
                // A text "first-last" of two addresses names a range, which is kept as its two
                // addresses: the resolved addresses of a range are no part of it.
                range = ReadRange(text, from, to);
                if (range) {
                    if (tessel::Failed(record.m_AddressIP.push_back(from)) ||
                        tessel::Failed(record.m_AddressIP.push_back(to)))
                        throw zul::bad_alloc();
                } else if (!IpAddressWithMaskFromString(record.m_addressWithMask, Narrow(text))) {
                    record.m_hostName = ToTesselString(host->hostName, TextField(record, &record.m_hostName));
                }
            }
            // Also runs for a row without a host name, where these addresses are the whole
            // content.
            if (!range) {
                cVector<cIpAddress> ips;
                for (const IpAddress& ip : host->hostNameIPs) {
                    cIpAddress converted;
                    ConvertFromPexIpAddress(ip, converted);
                    if (tessel::Failed(ips.push_back(converted))) throw zul::bad_alloc();
                }
                if (tessel::Failed(record.m_AddressIP.assign(ips))) throw zul::bad_alloc();
            }
        } else if (const auto* masked = AnyBaseCast<IpAddressWithMask>(element)) {
            ConvertFromPexIpAddressWithMask(*masked, record.m_addressWithMask);
        } else {
            // One element of another type fails the whole call; as built is local, out has gained
            // nothing by then.
            throw zul::detail::CheckFailed(AddressElementGate(), kConverterSource, 332);
        }
        if (tessel::Failed(built.push_back(record))) throw zul::bad_alloc();
    }
    AppendAll(out, built);
}

zul::types::vector_t<Hips::PortRange> ConvertToPexPortRanges(const cVector<cPortRange>& ports) {
    zul::types::vector_t<Hips::PortRange> result;
    result.reserve(ports.size());
    for (const cPortRange& port : ports) {
        Hips::PortRange range;
        range.begin = port.m_first;
        range.end = port.m_last;
        result.push_back(range);
    }
    return result;
}

// The bounds are copied as they stand, and the new ranges go after those that out already holds.
void ConvertFromPexPortRanges(const zul::types::vector_t<Hips::PortRange>& ports, cVector<cPortRange>& out) {
    cVector<cPortRange> built;
    if (tessel::Failed(built.reserve(static_cast<std::uint32_t>(ports.size())))) throw zul::bad_alloc();
    for (const Hips::PortRange& port : ports) {
        cPortRange record;
        record.m_first = port.begin;
        record.m_last = port.end;
        if (tessel::Failed(built.push_back(record))) throw zul::bad_alloc();
    }
    AppendAll(out, built);
}

}  // namespace pex_settings_compatibility::hips
