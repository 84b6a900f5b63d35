// This layer's headers come first: <windows.h> defines the ERROR_* names of sid.h as macros.
#include "platform/last_error.h"
#include "platform/local_memory_injection.h"
#include "platform/sid.h"
#include "platform/sync.h"

#include <windows.h>
#include <sddl.h>

namespace platform {
namespace {

void KeepSystemError() { SetLastError(static_cast<std::uint32_t>(::GetLastError())); }

// A block the system allocated with LocalAlloc for us, counted as ours from now on.
template <class T>
T* Adopt(T* block) {
    local_memory_injection::CountAllocated();
    return block;
}

}  // namespace

void* LocalAlloc(std::uint32_t flags, std::size_t bytes) {
    if (local_memory_injection::AllocationFails()) return nullptr;
    void* block = ::LocalAlloc(flags, bytes);
    if (!block) {
        KeepSystemError();
        return nullptr;
    }
    local_memory_injection::CountAllocated();
    return block;
}

void* LocalFree(void* block) {
    if (!block) return nullptr;
    local_memory_injection::CountFreed();
    return ::LocalFree(block);
}

bool IsValidSid(PSID sid) { return sid && ::IsValidSid(sid) != FALSE; }

DWORD GetLengthSid(PSID sid) { return ::GetLengthSid(sid); }

bool CopySid(DWORD destinationLength, PSID destination, PSID source) {
    // The system reads the source without checking it first, and some versions of it refuse a
    // short destination without saying why.
    if (!IsValidSid(source)) {
        SetLastError(ERROR_INVALID_SID);
        return false;
    }
    if (!destination || destinationLength < ::GetLengthSid(source)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    if (!::CopySid(destinationLength, destination, source)) {
        KeepSystemError();
        return false;
    }
    return true;
}

bool ConvertStringSidToSidW(const char16_t* text, PSID* sid) {
    if (!text || !sid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Some versions of the system read an empty text as the null SID (S-1-0-0): a principal
    // that names nobody must not turn into one that names a group.
    if (!*text) {
        SetLastError(ERROR_INVALID_SID);
        return false;
    }
    // The conversion allocates once; a test's injected failure stands for that allocation.
    if (local_memory_injection::AllocationFails()) return false;
    ::PSID converted = nullptr;
    if (!::ConvertStringSidToSidW(reinterpret_cast<const wchar_t*>(text), &converted)) {
        KeepSystemError();
        return false;
    }
    // Some versions of the system build a SID with more sub-authorities than a SID may have
    // from a long text; nothing may read such a SID, so it counts as a text that is no SID.
    if (!::IsValidSid(converted)) {
        ::LocalFree(converted);
        SetLastError(ERROR_INVALID_SID);
        return false;
    }
    *sid = Adopt(converted);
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
    if (local_memory_injection::AllocationFails()) return false;
    wchar_t* converted = nullptr;
    if (!::ConvertSidToStringSidW(sid, &converted)) {
        KeepSystemError();
        return false;
    }
    *text = reinterpret_cast<char16_t*>(Adopt(converted));
    return true;
}

}  // namespace platform
