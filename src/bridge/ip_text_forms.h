#pragma once
// The text forms of IP addresses: the readers and writers behind the address values' text
// handlers, and the host texts of a trusted application's host list.
//
// Readers walk the text once and never copy it; writers build their text in a FixedText on
// the stack. IPv4 numbers keep the first written part in their most significant byte; IPv6
// numbers are the two halves of bridge/address.h, group 1 in the top 16 bits of the high half.
//
//   ts_zul::IpV6Halves v6;
//   if (ts_zul::ip_text::ParseIpV6Text(text, text + size, v6) == zul::sOk) {
//       ts_zul::ip_text::FixedText<65> printed;
//       ts_zul::ip_text::FormatIpV6Text(v6.high, v6.low, printed);
//   }
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bridge/address.h"
#include "zul/checks.h"
#include "zul/result.h"
#include "zul/types/basic_string.h"

namespace ts_zul::ip_text {

// Text of at most N characters without heap memory. An append that would not fit is reported
// once ("expressionResult") and leaves the text as it was: nothing is written past the buffer.
template <std::size_t N>
class FixedText {
    static_assert(N > 0 && N < 256, "the remaining capacity is kept in one byte");

public:
    const char* data() const { return m_chars; }
    std::size_t size() const { return N - m_remaining; }
    bool empty() const { return m_remaining == N; }
    char back() const { return empty() ? '\0' : m_chars[size() - 1]; }

    bool Append(const char* text, std::size_t count) {
        const bool fits = count <= m_remaining;
        ZUL_VERIFY(fits);
        if (!fits) return false;
        std::memcpy(m_chars + size(), text, count);
        m_remaining = static_cast<std::uint8_t>(m_remaining - count);
        return true;
    }
    bool Append(char c) { return Append(&c, 1); }
    template <std::size_t M>
    bool Append(const FixedText<M>& other) {
        return Append(other.data(), other.size());
    }

private:
    char m_chars[N] = {};
    std::uint8_t m_remaining = static_cast<std::uint8_t>(N);
};

// Capacities: any address text, a dotted quad alone, one 32-bit decimal number.
inline constexpr std::size_t kAddressTextCapacity = 65;
inline constexpr std::size_t kDottedQuadCapacity = 16;
inline constexpr std::size_t kDecimalCapacity = 10;

// Exactly four parts separated by '.': decimal, octal after a leading '0' (that '0' counts as
// a digit) or hexadecimal after "0x"/"0X", each at most 255. True with the cursor after the
// fourth part (what follows is the caller's); false otherwise, the cursor and the address then
// holding what was read so far.
bool ParseIpV4Text(const char*& cursor, const char* end, std::uint32_t& address);

// One group of hexadecimal digits of value at most 0xFFFF (leading zeros never overflow).
// False when no digit starts at the cursor or the group overflows. group may be null.
bool ParseIpV6Group(const char*& cursor, const char* end, std::uint16_t* group);

// True without consuming at the end or off a ':'; after ':' true when decimal digits of value
// at most 65535 follow (the cursor after them), false otherwise. The port is not kept.
bool SkipOptionalPort(const char*& cursor, const char* end);

// An IPv6 text, optionally in brackets with a port after them, with an optional "%scope"
// (decimal, 32 bits), ending at end or at a zero character. The groups are or-ed into
// destination, which the caller zeroes. eUnspecified for any text that is not such an address.
zul::result_t ParseIpV6Text(const char* begin, const char* end, IpV6Halves& destination);

// Decimal digits without leading zeros.
FixedText<kDecimalCapacity> FormatDecimal(std::uint32_t value);

// The dotted quad, most significant part first.
template <std::size_t N>
void AppendIpV4Text(std::uint32_t address, FixedText<N>& text) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) text.Append('.');
        text.Append(FormatDecimal((address >> shift) & 0xFFu));
    }
}

// Lower-case groups; the first run of two or more zero groups becomes "::"; the last 32 bits
// are a dotted quad for the mapped, translated and compatible forms and after a 0x5efe group 6.
void FormatIpV6Text(std::uint64_t high, std::uint64_t low, FixedText<kAddressTextCapacity>& text);

// The text forms of the three address values. Reading: eUnspecified for a refused text.
//  - variant: empty (or starting with a zero character) is version 0; a ':' among the first
//    six characters reads IPv6 only; anything else reads IPv4 with an optional port;
//  - IPv4 alternative: IPv4 with an optional port, then the end or a zero character;
//  - IPv6 alternative: ParseIpV6Text.
zul::result_t ReadIpAddressText(const char* text, std::size_t size, zul::types::IpAddressVariant& address);
zul::result_t ReadIpV4AddressText(const char* text, std::size_t size, zul::types::IpV4Address& address);
zul::result_t ReadIpV6AddressText(const char* text, std::size_t size, zul::types::IpV6Address& address);
// Writing: version 0 gives the empty text; a version other than 0, 4 and 6 the empty text too.
FixedText<kAddressTextCapacity> WriteIpAddressText(const zul::types::IpAddressVariant& address);
FixedText<kDottedQuadCapacity> WriteIpV4AddressText(const zul::types::IpV4Address& address);
FixedText<kAddressTextCapacity> WriteIpV6AddressText(const zul::types::IpV6Address& address);

// Host texts. The family follows the first-six-characters rule; IPv4 may carry a port, IPv6
// brackets, a port and a scope, none of which is kept. True and the address filled on
// success; false and the address untouched otherwise (non-ASCII text included).
bool HostTextToIpAddress(const char16_t* text, std::size_t size, zul::types::IpAddressVariant& address);
// The address without port and scope; empty for a version other than 4 and 6.
zul::string16_t IpAddressToHostText(const zul::types::IpAddressVariant& address);

}  // namespace ts_zul::ip_text
