#pragma once
// The fault injection behind sync_control, shared by both systems' semaphores and waits: each
// system's sync source asks it before doing the real work.
#include <cstdint>

#include "platform/sync.h"

namespace platform::sync_injection {

// Counts one semaphore creation; true (last error ERROR_NOT_ENOUGH_MEMORY set) when this is the
// one a test asked to fail.
bool CreationFails();
// True when a test injected the outcome of this wait: `result` is set, the hook has run and the
// last error is set for WAIT_FAILED.
bool TakeInjectedWait(DWORD& result);

// Marks the calling thread as waiting on some semaphore for its lifetime.
class WaitingScope {
public:
    WaitingScope();
    ~WaitingScope();
    WaitingScope(const WaitingScope&) = delete;
    WaitingScope& operator=(const WaitingScope&) = delete;
};

}  // namespace platform::sync_injection
