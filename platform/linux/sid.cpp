/*
 * Converts security identifiers between their text and binary forms, and provides the counted
 * allocator that both conversions use for their results. In the binary form byte 0 is the
 * revision, byte 1 the number of sub-authorities and bytes 2 to 7 the authority, highest byte
 * first; the sub-authorities follow, lowest byte first. Failures detected here leave a Windows
 * code in the last error. Callers own the converted results and release them with LocalFree.
 */
#include "platform/sid.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/local_memory_injection.h"
#include "platform/sync.h"

namespace platform {
namespace {

const std::uint8_t* Bytes(PSID sid) { return static_cast<const std::uint8_t*>(sid); }

std::uint64_t Authority(const std::uint8_t* p) {
    std::uint64_t value = 0;
    for (int i = 2; i < 8; ++i) value = (value << 8) | p[i];
    return value;
}

std::uint32_t SubAuthority(const std::uint8_t* p, std::size_t index) {
    const std::uint8_t* q = p + SID_HEADER_SIZE + 4 * index;
    return std::uint32_t{q[0]} | (std::uint32_t{q[1]} << 8) | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[3]} << 24);
}

// One unsigned number: decimal, or hexadecimal after 0x/0X. Advances pos; false when there are
// no digits or the value passes limit.
bool ParseNumber(const char16_t* text, std::size_t& pos, std::uint64_t limit, std::uint64_t& value) {
    unsigned base = 10;
    // The second character is read only after a zero digit, so the scan cannot step past the
    // terminator.
    if (text[pos] == u'0' && (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
        base = 16;
        pos += 2;
    }
    const std::size_t start = pos;
    value = 0;
    for (;; ++pos) {
        const char16_t c = text[pos];
        unsigned digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            break;
        }
        // Tests before multiplying, so the value can never overflow or pass the limit. With limit
        // 255 and value 25, digit 5 passes because 250 / 10 is 25, while digit 6 fails because 249
        // / 10 is 24.
        if (value > (limit - digit) / base) return false;
        value = value * base + digit;
    }
    // The start is taken after the prefix, so a bare 0x counts as having no digits.
    return pos != start;
}

}  // namespace

void* LocalAlloc(std::uint32_t, std::size_t bytes) {
    if (local_memory_injection::AllocationFails()) return nullptr;
    // calloc may return null for a size of zero, which would look like a failure, so at least one
    // byte is requested. Callers also get zeroed memory.
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    local_memory_injection::CountAllocated();
    return block;
}

void* LocalFree(void* block) {
    // Null is accepted but not counted as freed, because no allocation was counted for it.
    if (block) {
        local_memory_injection::CountFreed();
        std::free(block);
    }
    return nullptr;
}

// Reads just the first two bytes; it cannot tell whether the memory behind them is as long as the
// count implies.
bool IsValidSid(PSID sid) { return sid && Bytes(sid)[0] == SID_REVISION && Bytes(sid)[1] <= SID_MAX_SUB_AUTHORITIES; }

// Reads the count without any check, so the identifier must already have passed IsValidSid, as in
// CopySid.
DWORD GetLengthSid(PSID sid) { return static_cast<DWORD>(SID_HEADER_SIZE + 4u * Bytes(sid)[1]); }

bool CopySid(DWORD destinationLength, PSID destination, PSID source) {
    if (!IsValidSid(source)) {
        SetLastError(ERROR_INVALID_SID);
        return false;
    }
    const DWORD length = GetLengthSid(source);
    if (!destination || destinationLength < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // memmove allows the two buffers to overlap.
    std::memmove(destination, source, length);
    return true;
}

// Parses the whole text into locals first and allocates only once it is known to be valid, so a
// parse failure has nothing to free and leaves the output untouched. S-1-5-32-544 gives authority
// 5 and the sub-authorities 32 and 544.
bool ConvertStringSidToSidW(const char16_t* text, PSID* sid) {
    if (!text || !sid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::size_t pos = 0;
    std::uint64_t revision = 0;
    std::uint64_t authority = 0;
    std::uint32_t subAuthorities[SID_MAX_SUB_AUTHORITIES];
    std::size_t count = 0;
    // The short-circuit order matters: an empty text stops at its terminator, and nothing from
    // index 2 on is read unless the prefix matched.
    bool valid = (text[0] == u'S' || text[0] == u's') && text[1] == u'-';
    pos = 2;
    valid = valid && ParseNumber(text, pos, 0xFF, revision) && revision == SID_REVISION && text[pos] == u'-';
    if (valid) {
        ++pos;
        valid = ParseNumber(text, pos, 0xFFFFFFFFFFFFull, authority);
    }
    while (valid && text[pos] == u'-') {
        ++pos;
        std::uint64_t value = 0;
        // The count is checked before the number is parsed, which keeps the store below inside the
        // array.
        valid = count < SID_MAX_SUB_AUTHORITIES && ParseNumber(text, pos, 0xFFFFFFFFu, value);
        if (valid) subAuthorities[count++] = static_cast<std::uint32_t>(value);
    }
    // Anything left after the last number, such as a space, makes the text invalid.
    if (!valid || text[pos] != u'\0') {
        SetLastError(ERROR_INVALID_SID);
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(LocalAlloc(0, SID_HEADER_SIZE + 4 * count));
    if (!out) return false;
    out[0] = SID_REVISION;
    out[1] = static_cast<std::uint8_t>(count);
    // Filled from the last byte backwards, as the lowest byte of the authority belongs at index 7.
    for (int i = 7; i >= 2; --i, authority >>= 8) out[i] = static_cast<std::uint8_t>(authority & 0xFF);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* q = out + SID_HEADER_SIZE + 4 * i;
        for (int b = 0; b < 4; ++b) q[b] = static_cast<std::uint8_t>(subAuthorities[i] >> (8 * b));
    }
    *sid = out;
    return true;
}

bool ConvertSidToStringSidW(PSID sid, char16_t** text) {
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!IsValidSid(sid)) {
        SetLastError(ERROR_INVALID_SID);
        return false;
    }
    const std::uint8_t* p = Bytes(sid);
    std::string narrow = "S-1-";
    const std::uint64_t authority = Authority(p);
    // An authority that needs more than 32 bits is written as twelve hexadecimal digits:
    // 0x100000000 becomes 0x000100000000. ParseNumber reads that form back.
    if (authority >> 32) {
        char buffer[20];
        std::snprintf(buffer, sizeof buffer, "0x%012llX", static_cast<unsigned long long>(authority));
        narrow += buffer;
    } else {
        narrow += std::to_string(authority);
    }
    // Two appends rather than "-" + text: GCC 12 misreads the inlined insert at the front of the
    // temporary as an overlapping copy (-Wrestrict) although source and target never overlap.
    for (std::size_t i = 0; i < p[1]; ++i) {
        narrow += '-';
        narrow += std::to_string(SubAuthority(p, i));
    }
    auto* out = static_cast<char16_t*>(LocalAlloc(0, (narrow.size() + 1) * sizeof(char16_t)));
    if (!out) return false;
    // The text holds only ASCII, so widening each character gives correct UTF-16.
    for (std::size_t i = 0; i < narrow.size(); ++i) out[i] = static_cast<char16_t>(narrow[i]);
    out[narrow.size()] = u'\0';
    *text = out;
    return true;
}

}  // namespace platform
