#pragma once
// The stored forms of the framework's address values: a byte form and a text form (the string
// field "value" of the named form). Writers never throw: an exception inside becomes the result.
#include <cstddef>

#include "bridge/address.h"

namespace ts_zul {

// IPv4-only: the number in 4 bytes, least significant first.
zul::result_t WriteAddressBytes(const zul::types::IpV4Address& value, zul::blob_t& destination) noexcept;
// IPv6-only: the 16 bytes of storage unchanged.
zul::result_t WriteAddressBytes(const zul::types::IpV6Address& value, zul::blob_t& destination) noexcept;
// Variant: the version byte, then nothing, the 4 IPv4 bytes or the 16 IPv6 bytes;
// another version gives 0x80000042.
zul::result_t WriteAddressBytes(const zul::types::IpAddressVariant& value, zul::blob_t& destination) noexcept;

// Too few bytes give 0x8000005c; a variant's unknown version byte 0x80000042.
zul::result_t ReadAddressBytes(const std::uint8_t* bytes, std::size_t size, zul::types::IpV4Address& value);
zul::result_t ReadAddressBytes(const std::uint8_t* bytes, std::size_t size, zul::types::IpV6Address& value);
zul::result_t ReadAddressBytes(const std::uint8_t* bytes, std::size_t size, zul::types::IpAddressVariant& value);

zul::result_t WriteAddressText(const zul::types::IpV4Address& value, zul::string8_t& text) noexcept;
zul::result_t WriteAddressText(const zul::types::IpV6Address& value, zul::string8_t& text) noexcept;
zul::result_t WriteAddressText(const zul::types::IpAddressVariant& value, zul::string8_t& text) noexcept;

zul::result_t ReadAddressText(const char* text, std::size_t length, zul::types::IpV4Address& value);
zul::result_t ReadAddressText(const char* text, std::size_t length, zul::types::IpV6Address& value);
zul::result_t ReadAddressText(const char* text, std::size_t length, zul::types::IpAddressVariant& value);

}  // namespace ts_zul
