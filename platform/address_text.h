#pragma once
// The system's parser of IPv6 address text (inet_pton on Linux, WSAStringToAddressW on Windows),
// held to the forms both accept: no zone, no port, no brackets.
#include <cstddef>
#include <cstdint>

namespace platform {

// The longest IPv6 address text with its terminator (INET6_ADDRSTRLEN).
inline constexpr std::size_t kIpV6AddressTextCapacity = 46;

// The 16 bytes, in network order, of the terminated text; false when it is no IPv6 address.
bool ParseIpV6AddressText(const char* text, std::uint8_t (&bytes)[16]);

}  // namespace platform
