/*
 * Converts SIDs between text and bytes with the system's functions. The inner ToBlob and ToString
 * return result codes, and the two public conversions turn a failure into an exception. Bytes pass
 * IsWellFormedSid before the system sees them, while a SID the system made is checked by
 * IsValidSid in CopySidToBlob.
 */
#include "bridge/sid_conversion.h"

#include <new>

#include "bridge/tessel_result.h"
#include "platform/last_error.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace compatibility_layer {
namespace {

constexpr char kSidConversion[] = "include/components/compatibility_layer/sid_conversion";

// Frees what the system handed out when the scope ends.
class LocalMemory {
public:
    explicit LocalMemory(void* block) : m_block(block) {}
    ~LocalMemory() { platform::LocalFree(m_block); }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;

private:
    void* m_block;
};

zul::result_t ToBlob(const cStringObj& text, zul::blob_t& out) {
    platform::PSID sid = nullptr;
    if (!platform::ConvertStringSidToSidW(text.c_str(), &sid)) return zul::LastErrorToResult();
    // Taken over only after the call succeeded; the block is freed after CopySidToBlob has
    // finished copying from it.
    LocalMemory owned(sid);
    return CopySidToBlob(sid, out);
}

zul::result_t ToString(const zul::blob_t& sid, cStringObj& out) {
    ZUL_ASSERT_TEXT(!sid.empty(), "!principalId.empty()");
    ZUL_ASSERT_TEXT(!sid.empty(), "!principal.empty()");
    // An empty vector also ends here, since it is shorter than the header.
    if (!IsWellFormedSid(sid.data(), sid.size())) return zul::Win32ErrorToResult(platform::ERROR_INVALID_SID);
    char16_t* text = nullptr;
    if (!platform::ConvertSidToStringSidW(const_cast<std::uint8_t*>(sid.data()), &text)) {
        return zul::LastErrorToResult();
    }
    LocalMemory owned(text);
    const tERROR rc = out.assign(text, tessel::cCP_UNICODE);
    return tessel::Succeeded(rc) ? zul::sOk : ts_zul::TesselErrorToZulResult(rc);
}

}  // namespace

bool IsWellFormedSid(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size < platform::SID_HEADER_SIZE) return false;
    if (bytes[0] != platform::SID_REVISION || bytes[1] > platform::SID_MAX_SUB_AUTHORITIES) return false;
    // The size must match exactly, so trailing bytes are refused too. S-1-5-32-544 has two
    // sub-authorities and needs 8 + 4 * 2 = 16 bytes.
    return size == platform::SID_HEADER_SIZE + 4u * bytes[1];
}

zul::result_t CopySidToBlob(platform::PSID sid, zul::blob_t& out) {
    // This must come first: GetLengthSid gives no defined length for an invalid SID.
    if (!platform::IsValidSid(sid)) return zul::Win32ErrorToResult(platform::ERROR_INVALID_SID);
    const platform::DWORD length = platform::GetLengthSid(sid);
    try {
        // out changes before the copy, so a failing CopySid leaves it resized.
        out.resize(length);
    } catch (const std::bad_alloc&) {
        return zul::eOutOfMemory;
    }
    if (!platform::CopySid(length, out.data(), sid)) return zul::LastErrorToResult();
    return zul::sOk;
}

zul::blob_t StringSidToBlob(const cStringObj& text) {
    zul::blob_t blob;
    ZUL_CHECK_RESULT_AT(kSidConversion, 15, ToBlob(text, blob));
    return blob;
}

cStringObj BlobSidToString(const zul::blob_t& sid) {
    cStringObj text;
    ZUL_CHECK_RESULT_AT(kSidConversion, 22, ToString(sid, text));
    return text;
}

}  // namespace compatibility_layer
