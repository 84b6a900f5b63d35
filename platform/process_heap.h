#pragma once
// The process heap (GetProcessHeap / HeapAlloc / HeapFree) over malloc and free, with fault
// injection so that tests can exhaust it at a chosen allocation.
#include <cstddef>
#include <cstdint>

namespace platform {

using HANDLE = void*;

// Never null unless a test made it so (SetProcessHeapAvailable(false)).
HANDLE GetProcessHeap();
// Flags are accepted and ignored: the library always passes 0 (no zeroing, no exceptions).
void* HeapAlloc(HANDLE heap, std::uint32_t flags, std::size_t bytes);
// Returns false (and sets the last error) for a null heap handle.
bool HeapFree(HANDLE heap, std::uint32_t flags, void* block);

// Fault injection and accounting for tests.
namespace heap_control {
// The k-th HeapAlloc from now on (1-based) returns null; 0 turns it off.
void FailAllocationNumber(std::uint64_t k);
// Every HeapAlloc from now on returns null while set.
void FailAllAllocations(bool fail);
void SetProcessHeapAvailable(bool available);
// Blocks handed out and not yet freed.
std::int64_t LiveBlocks();
std::uint64_t AllocationCount();
// Turns everything off again.
void Reset();
}  // namespace heap_control

}  // namespace platform
