#pragma once
// Security identifiers in their binary and text forms. Binary layout: revision (1 byte, always
// 1), sub-authority count (1 byte, at most 15), identifier authority (6 bytes, most significant
// first), then the sub-authorities (4 bytes each, least significant byte first). The text form
// is "S-1-" followed by the authority and each sub-authority in decimal (an authority of 2^32 or
// more as "0x" and 12 hexadecimal digits).
// Memory handed out by the conversions comes from LocalAlloc and goes back with LocalFree.
#include <cstddef>
#include <cstdint>

#include "platform/sync_handle.h"

namespace platform {

using PSID = void*;

inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr std::uint8_t SID_REVISION = 1;
inline constexpr std::uint8_t SID_MAX_SUB_AUTHORITIES = 15;
inline constexpr std::size_t SID_HEADER_SIZE = 8;

// Null with ERROR_NOT_ENOUGH_MEMORY when memory runs out (or a test makes it so).
void* LocalAlloc(std::uint32_t flags, std::size_t bytes);
// Null on success, as the system answers.
void* LocalFree(void* block);

// Revision 1 and no more than 15 sub-authorities.
bool IsValidSid(PSID sid);
// 8 + 4 per sub-authority; only meaningful for a valid SID.
DWORD GetLengthSid(PSID sid);
// False with ERROR_INSUFFICIENT_BUFFER when the destination is too small, ERROR_INVALID_SID for
// an invalid source.
bool CopySid(DWORD destinationLength, PSID destination, PSID source);

// False with ERROR_INVALID_SID for a text that is no SID, ERROR_INVALID_PARAMETER for nulls.
bool ConvertStringSidToSidW(const char16_t* text, PSID* sid);
// False with ERROR_INVALID_SID for an invalid SID.
bool ConvertSidToStringSidW(PSID sid, char16_t** text);

namespace local_memory_control {
// The k-th LocalAlloc from now on (1-based) fails; 0: off.
void FailAllocationNumber(std::uint32_t k);
// Blocks handed out by LocalAlloc and not yet freed.
std::int64_t LiveBlocks();
}  // namespace local_memory_control

}  // namespace platform
