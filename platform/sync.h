#pragma once
// Critical sections, semaphores, waits and thread ids: the system's own on Windows, over the C++
// standard library elsewhere. The fault injection of sync_control works on both.
#include <cstdint>
#include <mutex>

#include "platform/sync_handle.h"

namespace platform {

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;

// Recursive for its owner, as the system's is. Initialise before use, delete after.
struct CRITICAL_SECTION {
#if defined(_WIN32)
    // The system's critical section, in place (its size and alignment are checked where
    // <windows.h> declares it).
    alignas(void*) std::uint8_t system[40];
#else
    std::recursive_mutex* mutex = nullptr;
#endif
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
// Enters when no other thread owns the section; false at once otherwise.
bool TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Null on failure (last error set). Pass null attributes and name: only Windows takes them.
HANDLE CreateSemaphoreW(void* attributes, std::int32_t initialCount, std::int32_t maximumCount, const char16_t* name);
// Raises the count by releaseCount; false with ERROR_TOO_MANY_POSTS past the maximum.
bool ReleaseSemaphore(HANDLE semaphore, std::int32_t releaseCount, std::int32_t* previousCount);
// WAIT_OBJECT_0 once the count could be taken, WAIT_TIMEOUT after the time, WAIT_FAILED (last
// error set) for a handle that is no semaphore. The alertable flag is accepted and ignored.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, bool alertable);

// A number per thread, never 0 and never 0xFFFFFFFF, unique among the threads alive (Windows
// may give a dead thread's number to a new one).
DWORD GetCurrentThreadId();

namespace sync_control {
// The k-th CreateSemaphoreW from now on (1-based) fails with ERROR_NOT_ENOUGH_MEMORY; 0: off.
void FailSemaphoreCreationNumber(std::uint32_t k);
// The next n waits answer `result` at once (WAIT_FAILED sets `error` as the last error).
void FailNextWaits(std::uint32_t n, DWORD result, DWORD error);
// Called in the waiting thread just before an injected outcome is answered, so that a test can let
// other threads act while that wait is under way; null: none.
void SetInjectedWaitHook(void (*hook)(void* context), void* context);
// Threads that wait on some semaphore right now.
std::uint32_t WaitingThreads();
}  // namespace sync_control

}  // namespace platform
