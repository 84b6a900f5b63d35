#pragma once
// SIDs between their text form (a product string) and their binary form (a byte vector laid out
// as the system lays a SID out). A byte vector that comes with settings is checked for the
// length and structure of a SID before anything reads it.
#include "bridge/tessel/string.h"
#include "platform/sid.h"
#include "zul/result.h"
#include "zul/types/vector.h"

namespace compatibility_layer {

// Sizes out to the SID's length and copies it: 0, 0x80000041 when memory runs out, else the
// system's error as a result.
zul::result_t CopySidToBlob(platform::PSID sid, zul::blob_t& out);

// Throws zul::CheckResultFailedException with the result when the text is no SID.
zul::blob_t StringSidToBlob(const cStringObj& text);

// Throws zul::CheckResultFailedException when the bytes are no SID (0x80070539 for a bad
// length or structure) or memory runs out.
cStringObj BlobSidToString(const zul::blob_t& sid);

// Whether bytes hold exactly one SID: revision 1, at most 15 sub-authorities and as many bytes
// as they need.
bool IsWellFormedSid(const std::uint8_t* bytes, std::size_t size);

}  // namespace compatibility_layer
