#pragma once
// The bookkeeping behind local_memory_control, shared by both systems' LocalAlloc and SID
// conversions: what they hand out is counted here, and a test's injected failure is taken here.
namespace platform::local_memory_injection {

// Counts one allocation; true (last error ERROR_NOT_ENOUGH_MEMORY set) when this is the one a
// test asked to fail.
bool AllocationFails();
void CountAllocated();
void CountFreed();

}  // namespace platform::local_memory_injection
