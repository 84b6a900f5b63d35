/*
 * Builds semaphores, critical sections and thread ids on the standard library. A semaphore lives
 * behind a handle: creation stores a shared object, and release and wait look it up and hold a
 * reference for the length of the call, so the object outlasts a blocked wait. Creation and waits
 * ask sync_injection first, which can end the call early.
 */
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "platform/last_error.h"
#include "platform/sync_injection.h"

namespace platform {
namespace {

class Semaphore final : public KernelObject {
public:
    Semaphore(std::int32_t initial, std::int32_t maximum) : m_count(initial), m_maximum(maximum) {}

    bool Release(std::int32_t n, std::int32_t* previous) {
        std::lock_guard lock(m_mutex);
        // Subtracting keeps the check free of overflow, which m_count + n could hit. With maximum
        // 5 and count 3, a release of 3 is refused whole: the count stays 3 and previous is not
        // written.
        if (n <= 0 || n > m_maximum - m_count) return false;
        if (previous) *previous = m_count;
        m_count += n;
        // One release may satisfy several waiters, so all wake and recheck the count under the
        // lock; those that find zero sleep on.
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

std::atomic<DWORD> g_nextThreadId{0x100};

bool Semaphore::Wait(DWORD milliseconds) {
    std::unique_lock lock(m_mutex);
    // Counted while the lock is held, so a thread counted as waiting is one a release will wake.
    const sync_injection::WaitingScope waiting;
    bool taken = true;
    // INFINITE needs its own branch, or it would be used as a number of milliseconds. A timeout of
    // 0 just tests the count.
    if (milliseconds == INFINITE) {
        m_ready.wait(lock, [this] { return m_count > 0; });
    } else {
        taken = m_ready.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_count > 0; });
    }
    // The lock is still held since the count was seen above zero, so it cannot drop below zero
    // here.
    if (taken) --m_count;
    return taken;
}

}  // namespace

// The mutex is recursive: the owning thread may enter again and must leave once for each entry.
void InitializeCriticalSection(CRITICAL_SECTION* section) { section->mutex = new std::recursive_mutex; }
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex->lock(); }
bool TryEnterCriticalSection(CRITICAL_SECTION* section) { return section->mutex->try_lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex->unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* section) {
    delete section->mutex;
    section->mutex = nullptr;
}

HANDLE CreateSemaphoreW(void* attributes, std::int32_t initialCount, std::int32_t maximumCount, const char16_t* name) {
    if (sync_injection::CreationFails()) return nullptr;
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
        // Release only answers false, so the reason is worked out again from the count asked for.
        SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
        return false;
    }
    return true;
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, bool) {
    if (DWORD injected; sync_injection::TakeInjectedWait(injected)) return injected;
    const auto object = LookupHandleAs<Semaphore>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD GetCurrentThreadId() {
    // A thread draws its id on its first call and keeps it: 0x100, then 0x104 for the next thread.
    thread_local const DWORD id = g_nextThreadId.fetch_add(4);
    return id;
}

}  // namespace platform
