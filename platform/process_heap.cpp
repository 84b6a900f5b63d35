#include "platform/process_heap.h"

#include <atomic>
#include <cstdlib>

#include "platform/last_error.h"

namespace platform {
namespace {

std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_failAt{0};
std::atomic<bool> g_failAll{false};
std::atomic<bool> g_available{true};
std::atomic<std::int64_t> g_live{0};
// Any stable non-null value serves as the handle.
int g_heapTag = 0;

constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;

}  // namespace

HANDLE GetProcessHeap() { return g_available.load() ? &g_heapTag : nullptr; }

void* HeapAlloc(HANDLE heap, std::uint32_t, std::size_t bytes) {
    if (heap == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    const std::uint64_t number = ++g_allocations;
    const std::uint64_t failAt = g_failAt.load();
    if (g_failAll.load() || (failAt != 0 && number == failAt)) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    // malloc(0) may return null; the heap hands out a distinct block for a zero-byte request.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) ++g_live;
    return block;
}

bool HeapFree(HANDLE heap, std::uint32_t, void* block) {
    if (heap == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    if (block != nullptr) {
        --g_live;
        std::free(block);
    }
    return true;
}

namespace heap_control {

void FailAllocationNumber(std::uint64_t k) { g_failAt = k == 0 ? 0 : g_allocations.load() + k; }
void FailAllAllocations(bool fail) { g_failAll = fail; }
void SetProcessHeapAvailable(bool available) { g_available = available; }
std::int64_t LiveBlocks() { return g_live.load(); }
std::uint64_t AllocationCount() { return g_allocations.load(); }
void Reset() {
    g_failAt = 0;
    g_failAll = false;
    g_available = true;
}

}  // namespace heap_control
}  // namespace platform
