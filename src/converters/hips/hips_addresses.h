#pragma once
// IP addresses of the firewall rules: the text forms of the product's address records, the four
// kinds of a network address record, and the address and port lists in both directions.
//
//   cIpAddressWithMask a;
//   IpAddressWithMaskFromString(a, "10.1/16");   // 10.1.0.0, prefix 16
//   FormatIpAddress(a.m_address);                // "10.1.0.0"
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/address.h"
#include "meta/any_ptr.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/host_interfaces.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// IPv4 text: one to four parts of decimal, octal (leading "0") or hexadecimal ("0x") numbers.
// A text without dots is the whole 32-bit value (a value beyond 32 bits is refused); with
// shortForms a decimal single part is the first octet and a decimal last part may end the
// address early, the remaining octets 0. False leaves out as it was.
bool ParseIPv4(std::string_view text, bool shortForms, std::uint32_t& out);
// IPv6 text: groups of one to four hexadecimal digits, one "::" for a run of zero groups, an
// optional dotted IPv4 tail and an optional zone of 1 to 15 characters after "%".
bool ParseIPv6(std::string_view text, ts_zul::IpV6Halves& out, std::string& zone);

// The text of an address into buffer (size bytes, the terminating zero included): as much as
// fits is written; the result is the length the whole text needs with its zero.
std::uint32_t IpAddressToString(const cIpAddress& address, char* buffer, std::uint32_t size);
// The text of an address (empty for version 0).
std::string FormatIpAddress(const cIpAddress& address);

// Reading from text. False leaves the record as it was.
bool IpAddressFromString(cIpAddress& address, std::string_view text);
// Without "/" as an address with prefix 32 or 128; with "/" (the last one) the prefix is one or
// more decimal digits, at most 32 for IPv4 (short forms allowed before it) and 128 for IPv6.
bool IpAddressWithMaskFromString(cIpAddressWithMask& address, std::string_view text);
// The text as an IPv4 address without short forms, else as IPv6; version, address and zone go
// into out. False leaves out as it was.
bool ParseIpAddress(const cStringObj& text, cIpAddress& out);

// The kinds of a network address record, first match: a host name; two addresses (a range); a
// prefix length; otherwise a single address.
enum class NetAddressKind : std::uint32_t { tSymbolic = 0, tSubnet = 1, tSingleIp = 2, tRange = 3 };
NetAddressKind GetType(const cNetAddress& address);

// Product to compatible: each record as an IpAddressWithMask (subnets, and single addresses or
// ranges without resolved addresses) or a Hips::HostnameAddress, created with the locator's
// allocator.
zul::types::vector_t<zul::anydescrptr_t> ConvertToPexAddresses(const cVector<cNetAddress>& addresses,
                                                               zul::IServiceLocator* serviceLocator);
// Compatible to product, appended to out. An element of another type fails with
// zul::CheckFailedException; a vector that cannot grow fails with zul::bad_alloc. Either way out
// keeps what it held.
void ConvertFromPexAddresses(const zul::types::vector_t<zul::anydescrptr_t>& addresses, cVector<cNetAddress>& out);

zul::types::vector_t<Hips::PortRange> ConvertToPexPortRanges(const cVector<cPortRange>& ports);
// Appended to out; a vector that cannot grow fails with zul::bad_alloc and out keeps what it held.
void ConvertFromPexPortRanges(const zul::types::vector_t<Hips::PortRange>& ports, cVector<cPortRange>& out);

}  // namespace pex_settings_compatibility::hips
