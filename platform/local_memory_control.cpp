/*
 * Counts live blocks and numbers allocation attempts, so that one chosen attempt can be made to
 * fail. The counters are atomic and shared by all threads.
 */
#include <atomic>
#include <cstdint>

#include "platform/last_error.h"
#include "platform/local_memory_injection.h"
#include "platform/sid.h"
#include "platform/sync.h"

namespace platform {
namespace {

std::atomic<std::int64_t> g_liveBlocks{0};
std::atomic<std::uint32_t> g_allocations{0};
std::atomic<std::uint32_t> g_failAt{0};

}  // namespace

namespace local_memory_injection {
bool AllocationFails() {
    const std::uint32_t number = g_allocations.fetch_add(1) + 1;
    std::uint32_t failAt = number;
    // Success clears the target in the same step, so one request fails exactly one allocation.
    if (!g_failAt.compare_exchange_strong(failAt, 0)) return false;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return true;
}
void CountAllocated() { g_liveBlocks.fetch_add(1); }
void CountFreed() { g_liveBlocks.fetch_sub(1); }
}  // namespace local_memory_injection

namespace local_memory_control {
// Turns a relative number into an absolute one: after 5 attempts, k = 2 fails the 7th. Zero
// cancels a pending failure.
void FailAllocationNumber(std::uint32_t k) { g_failAt.store(k == 0 ? 0 : g_allocations.load() + k); }
std::int64_t LiveBlocks() { return g_liveBlocks.load(); }
}  // namespace local_memory_control

}  // namespace platform
