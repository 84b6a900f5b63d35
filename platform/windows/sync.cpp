// This layer's headers come first: <windows.h> defines INFINITE, WAIT_* and ERROR_* as macros,
// which would break the constants of sync.h.
#include "platform/last_error.h"
#include "platform/sync.h"
#include "platform/sync_injection.h"
#include "platform/system_handle.h"

#include <windows.h>

namespace platform {
namespace {

// The system's section is built in place inside the system member, so it must fit there in both
// size and alignment.
static_assert(sizeof(::CRITICAL_SECTION) <= sizeof(CRITICAL_SECTION::system));
static_assert(alignof(::CRITICAL_SECTION) <= alignof(CRITICAL_SECTION));

::CRITICAL_SECTION* System(CRITICAL_SECTION* section) {
    // Every critical section call below goes through this cast. The system's object lives in the
    // caller's struct, so that struct must not be copied or moved between initialization and
    // deletion.
    return reinterpret_cast<::CRITICAL_SECTION*>(section->system);
}

// Call this directly after the failed system call, since a later one may replace the value
// GetLastError returns.
void KeepSystemError() { SetLastError(static_cast<std::uint32_t>(::GetLastError())); }

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) { ::InitializeCriticalSection(System(section)); }
void EnterCriticalSection(CRITICAL_SECTION* section) { ::EnterCriticalSection(System(section)); }
// This also succeeds when the calling thread already owns the section; each success needs its own
// LeaveCriticalSection.
bool TryEnterCriticalSection(CRITICAL_SECTION* section) { return ::TryEnterCriticalSection(System(section)) != FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* section) { ::LeaveCriticalSection(System(section)); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { ::DeleteCriticalSection(System(section)); }

HANDLE CreateSemaphoreW(void* attributes, std::int32_t initialCount, std::int32_t maximumCount, const char16_t* name) {
    if (sync_injection::CreationFails()) return nullptr;
    // char16_t and wchar_t are both 16 bits wide on Windows, so the name passes unconverted. If a
    // semaphore of that name exists, it is opened and both counts are ignored.
    const ::HANDLE semaphore = ::CreateSemaphoreW(static_cast<SECURITY_ATTRIBUTES*>(attributes), initialCount,
                                                  maximumCount, reinterpret_cast<const wchar_t*>(name));
    if (!semaphore) {
        KeepSystemError();
        return nullptr;
    }
    // Tracking adds the handle to system_handle::OpenCount until system_handle::Close removes it.
    return system_handle::Track(semaphore);
}

bool ReleaseSemaphore(HANDLE semaphore, std::int32_t releaseCount, std::int32_t* previousCount) {
    LONG previous = 0;
    // A release that would pass the maximum fails and leaves the count unchanged: at 2 of 3,
    // releasing 2 fails and the count stays 2.
    if (!::ReleaseSemaphore(static_cast<::HANDLE>(semaphore), releaseCount, &previous)) {
        KeepSystemError();
        return false;
    }
    if (previousCount) *previousCount = static_cast<std::int32_t>(previous);
    return true;
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, bool alertable) {
    // An injected result returns before the waiting scope exists and leaves the last error alone.
    if (DWORD injected; sync_injection::TakeInjectedWait(injected)) return injected;
    const sync_injection::WaitingScope waiting;
    const DWORD result = ::WaitForSingleObjectEx(static_cast<::HANDLE>(handle), milliseconds, alertable);
    if (result == WAIT_FAILED) KeepSystemError();
    return result;
}

DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }

}  // namespace platform
