#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "platform/last_error.h"

namespace platform {
namespace {

class Semaphore final : public KernelObject {
public:
    Semaphore(std::int32_t initial, std::int32_t maximum) : m_count(initial), m_maximum(maximum) {}

    bool Release(std::int32_t n, std::int32_t* previous) {
        std::lock_guard lock(m_mutex);
        if (n <= 0 || n > m_maximum - m_count) return false;
        if (previous) *previous = m_count;
        m_count += n;
        m_ready.notify_all();
        return true;
    }

    bool Wait(DWORD milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::int32_t m_count;
    const std::int32_t m_maximum;
};

std::atomic<std::uint32_t> g_semaphoreCreations{0};
std::atomic<std::uint32_t> g_failCreationAt{0};
std::atomic<std::uint32_t> g_failWaits{0};
std::atomic<DWORD> g_failWaitResult{WAIT_FAILED};
std::atomic<DWORD> g_failWaitError{0};
std::atomic<std::uint32_t> g_waiting{0};
std::atomic<DWORD> g_nextThreadId{0x100};
std::atomic<void (*)(void*)> g_injectedWaitHook{nullptr};
std::atomic<void*> g_injectedWaitContext{nullptr};

bool Semaphore::Wait(DWORD milliseconds) {
    std::unique_lock lock(m_mutex);
    g_waiting.fetch_add(1);
    bool taken = true;
    if (milliseconds == INFINITE) {
        m_ready.wait(lock, [this] { return m_count > 0; });
    } else {
        taken = m_ready.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_count > 0; });
    }
    g_waiting.fetch_sub(1);
    if (taken) --m_count;
    return taken;
}

bool TakeOne(std::atomic<std::uint32_t>& counter) {
    std::uint32_t n = counter.load();
    while (n != 0 && !counter.compare_exchange_weak(n, n - 1)) {
    }
    return n != 0;
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) { section->mutex = new std::recursive_mutex; }
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex->lock(); }
bool TryEnterCriticalSection(CRITICAL_SECTION* section) { return section->mutex->try_lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex->unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* section) {
    delete section->mutex;
    section->mutex = nullptr;
}

HANDLE CreateSemaphoreW(void* attributes, std::int32_t initialCount, std::int32_t maximumCount, const char16_t* name) {
    const std::uint32_t number = g_semaphoreCreations.fetch_add(1) + 1;
    const std::uint32_t failAt = g_failCreationAt.load();
    if (failAt != 0 && number == failAt) {
        g_failCreationAt.store(0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (attributes || name || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return InsertHandle(std::make_shared<Semaphore>(initialCount, maximumCount));
}

bool ReleaseSemaphore(HANDLE semaphore, std::int32_t releaseCount, std::int32_t* previousCount) {
    const auto object = LookupHandleAs<Semaphore>(semaphore);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!object->Release(releaseCount, previousCount)) {
        SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
        return false;
    }
    return true;
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, bool) {
    if (TakeOne(g_failWaits)) {
        const DWORD result = g_failWaitResult.load();
        if (const auto hook = g_injectedWaitHook.load()) hook(g_injectedWaitContext.load());
        if (result == WAIT_FAILED) SetLastError(g_failWaitError.load());
        return result;
    }
    const auto object = LookupHandleAs<Semaphore>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = g_nextThreadId.fetch_add(4);
    return id;
}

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
