#pragma once
// Byte values (certificates, keys) that product records keep as base64 text in a cStringObj,
// and the raw bytes that the compatible schema carries in a zul::blob_t.
//
//   zul::blob_t der = ConvertBase64CStringObjToBlob(rootCa.m_strCertificate);
//   rootCa.m_strCertificate = ConvertBlobToBase64CStringObj(der);
//
// The stored form uses the standard alphabet and no "=" padding. Neither conversion throws:
// a failure is traced through the Tessel root's tracer and gives an empty value. Intermediate
// narrow copies are wiped before they are released, on every path.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/tessel/string.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace ts_zul {

// ceil(8n/6) characters of the standard alphabet for n bytes, the last group completed with zero
// bits; never "=". Throws zul::bad_alloc when the text cannot be held.
zul::string8_t Base64EncodeUnpadded(const std::uint8_t* bytes, std::size_t count);

// Decodes text written in the standard alphabet, with or without the "=" padding that completes
// its last group of four (padding adds no bytes). False, with out empty, for a character outside
// the alphabet, "=" anywhere else, or a length that leaves a single character over its groups of
// four (its byte would need bits the text does not have). Trailing bits of a partial group are
// dropped.
bool Base64DecodeStrict(std::string_view text, zul::blob_t& out);

// The bytes of the base64 text in the string; empty for empty or invalid text (traced
// "Conversion from base64 encoded cStringObj to blob_t has been failed").
zul::blob_t ConvertBase64CStringObjToBlob(const cStringObj& text);

// The unpadded base64 text of the bytes; empty when it cannot be built (traced "Conversion from
// blob_t to base64 encoded cStringObj has been failed").
cStringObj ConvertBlobToBase64CStringObj(const zul::blob_t& bytes);

}  // namespace ts_zul
