/*
 * Keeps process-wide atomic counters with which tests make semaphore creations and waits fail. The
 * setters in sync_control arm them, and the functions in sync_injection consume them one call at a
 * time. A waiting count rises and falls with the lifetime of each WaitingScope.
 */
#include <atomic>

#include "platform/last_error.h"
#include "platform/sync.h"
#include "platform/sync_injection.h"

namespace platform {
namespace {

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
    // A failed exchange reloads n, so with the counter at 1 and two threads racing, just one gets
    // true.
    while (n != 0 && !counter.compare_exchange_weak(n, n - 1)) {
    }
    return n != 0;
}

}  // namespace

namespace sync_injection {

bool CreationFails() {
    const std::uint32_t number = g_semaphoreCreations.fetch_add(1) + 1;
    const std::uint32_t failAt = g_failCreationAt.load();
    if (failAt == 0 || number != failAt) return false;
    g_failCreationAt.store(0);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return true;
}

bool TakeInjectedWait(DWORD& result) {
    if (!TakeOne(g_failWaits)) return false;
    result = g_failWaitResult.load();
    if (const auto hook = g_injectedWaitHook.load()) hook(g_injectedWaitContext.load());
    // Set after the hook, which runs in this same thread and could otherwise overwrite the last
    // error.
    if (result == WAIT_FAILED) SetLastError(g_failWaitError.load());
    return true;
}

WaitingScope::WaitingScope() { g_waiting.fetch_add(1); }
WaitingScope::~WaitingScope() { g_waiting.fetch_sub(1); }

}  // namespace sync_injection

namespace sync_control {
void FailSemaphoreCreationNumber(std::uint32_t k) {
    // Turns a relative k into an absolute number: after 5 creations, k = 2 stores 7.
    g_failCreationAt.store(k == 0 ? 0 : g_semaphoreCreations.load() + k);
}
void FailNextWaits(std::uint32_t n, DWORD result, DWORD error) {
    g_failWaitResult.store(result);
    g_failWaitError.store(error);
    // The count goes last, so a wait that takes one finds its result and error already stored.
    g_failWaits.store(n);
}
void SetInjectedWaitHook(void (*hook)(void* context), void* context) {
    g_injectedWaitContext.store(context);
    g_injectedWaitHook.store(hook);
}
std::uint32_t WaitingThreads() { return g_waiting.load(); }
}  // namespace sync_control

}  // namespace platform
