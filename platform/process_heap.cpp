#include "platform/process_heap.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "platform/last_error.h"

namespace platform {
namespace {

// The counts are kept per thread: only the owning thread writes its slot (a plain load and
// store, no read-modify-write), readers add up every slot. Slots come from a fixed pool in
// static storage and are never given back (a thread-local object with a destructor would keep a
// loaded module from ever being unloaded); threads beyond the pool count into the shared totals
// with read-modify-writes. Nothing here is allocated, so a module that is loaded and unloaded
// leaves nothing behind.
struct Counts {
    std::atomic<std::int64_t> live{0};
    std::atomic<std::uint64_t> allocations{0};
};

constexpr std::size_t kThreadSlots = 1024;

struct Registry {
    Counts slots[kThreadSlots];
    std::atomic<std::size_t> taken{0};
    std::atomic<std::int64_t> sharedLive{0};
    std::atomic<std::uint64_t> sharedAllocations{0};
};
// Trivially destructible, so it outlives every thread that still allocates at shutdown.
static_assert(std::is_trivially_destructible_v<Registry>);
constinit Registry g_registry;

// Trivially destructible thread-local state only: the thread's slot, or that it has none.
thread_local Counts* t_counts = nullptr;
thread_local bool t_shared = false;

// The calling thread's slot, or null when it counts into the shared totals.
Counts* MyCounts() {
    if (Counts* counts = t_counts) [[likely]]
        return counts;
    if (t_shared) return nullptr;
    const std::size_t index = g_registry.taken.fetch_add(1, std::memory_order_relaxed);
    if (index >= kThreadSlots) {
        t_shared = true;
        return nullptr;
    }
    t_counts = &g_registry.slots[index];
    return t_counts;
}

std::size_t SlotsInUse() {
    const std::size_t taken = g_registry.taken.load(std::memory_order_relaxed);
    return taken < kThreadSlots ? taken : kThreadSlots;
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
        g_registry.sharedAllocations.fetch_add(1, std::memory_order_relaxed);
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
            g_registry.sharedLive.fetch_add(1, std::memory_order_relaxed);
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
            g_registry.sharedLive.fetch_sub(1, std::memory_order_relaxed);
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
    std::int64_t live = g_registry.sharedLive.load(std::memory_order_relaxed);
    for (std::size_t i = 0, n = SlotsInUse(); i < n; ++i)
        live += g_registry.slots[i].live.load(std::memory_order_relaxed);
    return live;
}

std::uint64_t AllocationCount() {
    std::uint64_t allocations = g_registry.sharedAllocations.load(std::memory_order_relaxed);
    for (std::size_t i = 0, n = SlotsInUse(); i < n; ++i)
        allocations += g_registry.slots[i].allocations.load(std::memory_order_relaxed);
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
