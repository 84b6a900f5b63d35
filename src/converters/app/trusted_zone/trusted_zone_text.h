#pragma once
// Text routines that the trusted zone's rule lists share: hexadecimal texts of byte strings
// and narrow text in and out of the older framework's strings.
#include <cstdint>
#include <vector>

#include "bridge/tessel/string.h"
#include "converters/common/product_text.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::trusted_zone {

// Two lower-case characters per byte, high half first.
zul::string8_t BytesToHexString(const std::uint8_t* bytes, std::size_t count);
// The same text stored into a string; the result is the store's.
tERROR BytesToHexStringObj(const std::uint8_t* bytes, std::size_t count, cStringObj& out);
// One byte from two hexadecimal characters of either case. Throws std::runtime_error
// "non hex char" for a character that is not hexadecimal.
std::uint8_t HexCharPairToByte(char high, char low);
// The string's narrow text read two characters at a time; the empty text gives no bytes.
// Throws std::runtime_error "non hex char", or "non paired hex char" for a last character
// without a partner (the bytes before it are then in out).
void HexStringObjToBytes(const cStringObj& text, std::vector<std::uint8_t>& out);
// A narrow text stored into a string through the narrow export code page; the store's result.
tERROR String8ToStringObj(const zul::string8_t& text, cStringObj& out);
// A wide text stored whole into a string; the store's result.
tERROR String16ToStringObj(const zul::string16_t& text, cStringObj& out);
// The same for a text the caller gave: one with a zero character, which a string cannot hold
// whole, fails with zul::RuntimeError naming field (out unchanged).
tERROR String8ToStringObj(const zul::string8_t& text, cStringObj& out, const TextField& field);
tERROR String16ToStringObj(const zul::string16_t& text, cStringObj& out, const TextField& field);
zul::string16_t StringObjToString16(const cStringObj& text);

}  // namespace pex_settings_compatibility::trusted_zone
