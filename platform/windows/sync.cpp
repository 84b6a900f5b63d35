// This layer's headers come first: <windows.h> defines INFINITE, WAIT_* and ERROR_* as macros,
// which would break the constants of sync.h.
#include "platform/last_error.h"
#include "platform/sync.h"
#include "platform/system_handle.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

static_assert(sizeof(::CRITICAL_SECTION) <= sizeof(CRITICAL_SECTION::system));
static_assert(alignof(::CRITICAL_SECTION) <= alignof(CRITICAL_SECTION));

::CRITICAL_SECTION* System(CRITICAL_SECTION* section) {
    return reinterpret_cast<::CRITICAL_SECTION*>(section->system);
}

std::atomic<std::uint32_t> g_semaphoreCreations{0};
std::atomic<std::uint32_t> g_failCreationAt{0};
std::atomic<std::uint32_t> g_failWaits{0};
std::atomic<DWORD> g_failWaitResult{WAIT_FAILED};
std::atomic<DWORD> g_failWaitError{0};
std::atomic<std::uint32_t> g_waiting{0};
std::atomic<void (*)(void*)> g_injectedWaitHook{nullptr};
std::atomic<void*> g_injectedWaitContext{nullptr};

bool TakeOne(std::atomic<std::uint32_t>& counter) {
    std::uint32_t n = counter.load();
    while (n != 0 && !counter.compare_exchange_weak(n, n - 1)) {
    }
    return n != 0;
}

void KeepSystemError() { SetLastError(static_cast<std::uint32_t>(::GetLastError())); }

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) { ::InitializeCriticalSection(System(section)); }
void EnterCriticalSection(CRITICAL_SECTION* section) { ::EnterCriticalSection(System(section)); }
bool TryEnterCriticalSection(CRITICAL_SECTION* section) { return ::TryEnterCriticalSection(System(section)) != FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* section) { ::LeaveCriticalSection(System(section)); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { ::DeleteCriticalSection(System(section)); }

HANDLE CreateSemaphoreW(void* attributes, std::int32_t initialCount, std::int32_t maximumCount, const char16_t* name) {
    const std::uint32_t number = g_semaphoreCreations.fetch_add(1) + 1;
    const std::uint32_t failAt = g_failCreationAt.load();
    if (failAt != 0 && number == failAt) {
        g_failCreationAt.store(0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const ::HANDLE semaphore = ::CreateSemaphoreW(static_cast<SECURITY_ATTRIBUTES*>(attributes), initialCount,
                                                  maximumCount, reinterpret_cast<const wchar_t*>(name));
    if (!semaphore) {
        KeepSystemError();
        return nullptr;
    }
    return system_handle::Track(semaphore);
}

bool ReleaseSemaphore(HANDLE semaphore, std::int32_t releaseCount, std::int32_t* previousCount) {
    LONG previous = 0;
    if (!::ReleaseSemaphore(static_cast<::HANDLE>(semaphore), releaseCount, &previous)) {
        KeepSystemError();
        return false;
    }
    if (previousCount) *previousCount = static_cast<std::int32_t>(previous);
    return true;
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, bool alertable) {
    if (TakeOne(g_failWaits)) {
        const DWORD result = g_failWaitResult.load();
        if (const auto hook = g_injectedWaitHook.load()) hook(g_injectedWaitContext.load());
        if (result == WAIT_FAILED) SetLastError(g_failWaitError.load());
        return result;
    }
    g_waiting.fetch_add(1);
    const DWORD result = ::WaitForSingleObjectEx(static_cast<::HANDLE>(handle), milliseconds, alertable);
    if (result == WAIT_FAILED) KeepSystemError();
    g_waiting.fetch_sub(1);
    return result;
}

DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }

namespace sync_control {
void FailSemaphoreCreationNumber(std::uint32_t k) {
    g_failCreationAt.store(k == 0 ? 0 : g_semaphoreCreations.load() + k);
}
void FailNextWaits(std::uint32_t n, DWORD result, DWORD error) {
    g_failWaitResult.store(result);
    g_failWaitError.store(error);
    g_failWaits.store(n);
}
void SetInjectedWaitHook(void (*hook)(void* context), void* context) {
    g_injectedWaitContext.store(context);
    g_injectedWaitHook.store(hook);
}
std::uint32_t WaitingThreads() { return g_waiting.load(); }
}  // namespace sync_control

}  // namespace platform
