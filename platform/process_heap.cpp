#include "platform/process_heap.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/last_error.h"

namespace platform {
namespace {

// The counts are kept per thread: only the owning thread writes its slot (a plain load and
// store, no read-modify-write), readers add up every slot. A slot outlives its thread (it stays
// in the list, so the sums keep its counts) and is never destroyed: a thread may still allocate
// or free from the destructors of its other thread-local objects.
struct Counts {
    std::atomic<std::int64_t> live{0};
    std::atomic<std::uint64_t> allocations{0};
    Counts* next = nullptr;
};

struct Registry {
    std::mutex mutex;
    Counts* threads = nullptr;
};

// Never destroyed: threads may end (and allocate) while the process shuts down.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

thread_local Counts* t_counts = nullptr;

Counts& MyCounts() {
    if (t_counts != nullptr) [[likely]]
        return *t_counts;
    auto* counts = new Counts;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    counts->next = r.threads;
    r.threads = counts;
    t_counts = counts;
    return *counts;
}

template <class T>
void Bump(std::atomic<T>& counter, T delta) {
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// Fault injection: one flag read on every allocation; the countdown only while armed.
std::atomic<bool> g_armed{false};
std::atomic<std::uint64_t> g_failCountdown{0};
std::atomic<bool> g_failAll{false};
std::atomic<bool> g_available{true};
// Any stable non-null value serves as the handle.
int g_heapTag = 0;

constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;

void UpdateArmed() { g_armed = g_failAll.load() || g_failCountdown.load() != 0; }

// Every allocation steps the countdown, the ones that fail for FailAllAllocations too.
bool ArmedAllocationFails() {
    bool hit = false;
    std::uint64_t left = g_failCountdown.load();
    while (left != 0) {
        if (g_failCountdown.compare_exchange_weak(left, left - 1)) {
            hit = left == 1;
            break;
        }
    }
    return hit || g_failAll.load();
}

}  // namespace

HANDLE GetProcessHeap() { return g_available.load(std::memory_order_relaxed) ? &g_heapTag : nullptr; }

void* HeapAlloc(HANDLE heap, std::uint32_t, std::size_t bytes) {
    if (heap == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    Counts& counts = MyCounts();
    Bump<std::uint64_t>(counts.allocations, 1);
    if (g_armed.load(std::memory_order_relaxed) && ArmedAllocationFails()) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    // malloc(0) may return null; the heap hands out a distinct block for a zero-byte request.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) Bump<std::int64_t>(counts.live, 1);
    return block;
}

bool HeapFree(HANDLE heap, std::uint32_t, void* block) {
    if (heap == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    if (block != nullptr) {
        // A block freed on another thread than the one that made it: the sum stays right.
        Bump<std::int64_t>(MyCounts().live, -1);
        std::free(block);
    }
    return true;
}

namespace heap_control {

void FailAllocationNumber(std::uint64_t k) {
    g_failCountdown = k;
    UpdateArmed();
}
void FailAllAllocations(bool fail) {
    g_failAll = fail;
    UpdateArmed();
}
void SetProcessHeapAvailable(bool available) { g_available = available; }

std::int64_t LiveBlocks() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::int64_t live = 0;
    for (const Counts* c = r.threads; c != nullptr; c = c->next) live += c->live.load(std::memory_order_relaxed);
    return live;
}

std::uint64_t AllocationCount() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::uint64_t allocations = 0;
    for (const Counts* c = r.threads; c != nullptr; c = c->next)
        allocations += c->allocations.load(std::memory_order_relaxed);
    return allocations;
}

void Reset() {
    g_failCountdown = 0;
    g_failAll = false;
    g_available = true;
    UpdateArmed();
}

}  // namespace heap_control
}  // namespace platform
