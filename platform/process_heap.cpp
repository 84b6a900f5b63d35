#include "platform/process_heap.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "platform/last_error.h"

namespace platform {
namespace {

// The counts are kept per thread: only the owning thread writes its slot (a plain load and
// store, no read-modify-write), readers add up every slot. A slot lives in its thread's own
// storage; when the thread ends, its counts move into the retired totals and the slot leaves
// the list. Nothing here is allocated, so a module that is loaded and unloaded leaves nothing
// behind. Allocations and frees made after the slot is gone (from the destructors of the
// thread's other thread-local objects) count straight into the retired totals.
struct Counts {
    std::atomic<std::int64_t> live{0};
    std::atomic<std::uint64_t> allocations{0};
    Counts* next = nullptr;
};

struct Registry {
    std::mutex mutex;
    Counts* threads = nullptr;
    std::atomic<std::int64_t> retiredLive{0};
    std::atomic<std::uint64_t> retiredAllocations{0};
};
// Trivially destructible, so it outlives every thread that still allocates at shutdown.
static_assert(std::is_trivially_destructible_v<Registry>);
constinit Registry g_registry;

struct ThreadSlot {
    Counts counts;
    bool linked = false;
    ~ThreadSlot();
};

thread_local ThreadSlot t_slot;
thread_local bool t_slotGone = false;

ThreadSlot::~ThreadSlot() {
    t_slotGone = true;
    if (!linked) return;
    std::lock_guard lock(g_registry.mutex);
    for (Counts** p = &g_registry.threads; *p != nullptr; p = &(*p)->next) {
        if (*p == &counts) {
            *p = counts.next;
            break;
        }
    }
    g_registry.retiredLive.fetch_add(counts.live.load(std::memory_order_relaxed), std::memory_order_relaxed);
    g_registry.retiredAllocations.fetch_add(counts.allocations.load(std::memory_order_relaxed),
                                            std::memory_order_relaxed);
}

// The calling thread's slot, or null once its thread-local storage is being torn down.
Counts* MyCounts() {
    if (t_slotGone) [[unlikely]]
        return nullptr;
    ThreadSlot& slot = t_slot;
    if (!slot.linked) [[unlikely]] {
        std::lock_guard lock(g_registry.mutex);
        slot.counts.next = g_registry.threads;
        g_registry.threads = &slot.counts;
        slot.linked = true;
    }
    return &slot.counts;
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
    Counts* counts = MyCounts();
    if (counts) {
        Bump<std::uint64_t>(counts->allocations, 1);
    } else {
        g_registry.retiredAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (g_armed.load(std::memory_order_relaxed) && ArmedAllocationFails()) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    // malloc(0) may return null; the heap hands out a distinct block for a zero-byte request.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        if (counts) {
            Bump<std::int64_t>(counts->live, 1);
        } else {
            g_registry.retiredLive.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return block;
}

bool HeapFree(HANDLE heap, std::uint32_t, void* block) {
    if (heap == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    if (block != nullptr) {
        // A block freed on another thread than the one that made it: the sum stays right.
        if (Counts* counts = MyCounts()) {
            Bump<std::int64_t>(counts->live, -1);
        } else {
            g_registry.retiredLive.fetch_sub(1, std::memory_order_relaxed);
        }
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
    Registry& r = g_registry;
    std::lock_guard lock(r.mutex);
    std::int64_t live = r.retiredLive.load(std::memory_order_relaxed);
    for (const Counts* c = r.threads; c != nullptr; c = c->next) live += c->live.load(std::memory_order_relaxed);
    return live;
}

std::uint64_t AllocationCount() {
    Registry& r = g_registry;
    std::lock_guard lock(r.mutex);
    std::uint64_t allocations = r.retiredAllocations.load(std::memory_order_relaxed);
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
