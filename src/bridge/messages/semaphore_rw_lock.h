#pragma once
// The framework's reader-writer lock over a critical section and two semaphores. Writers are
// preferred: a reader waits as soon as a writer waits, and a release hands the lock to a
// waiting writer before the waiting readers, who are then admitted all at once. It is not
// recursive for writers: a thread that holds it for writing and asks again is refused.
#include <cstdint>

#include "platform/sync.h"
#include "zul/checks.h"
#include "zul/result.h"

namespace tessel_helpers::tessel_msg_subscriber {

class SemaphoreRwLock {
public:
    // Throws zul::CheckResultFailedException with the result of a failed semaphore creation.
    SemaphoreRwLock();
    ~SemaphoreRwLock();
    SemaphoreRwLock(const SemaphoreRwLock&) = delete;
    SemaphoreRwLock& operator=(const SemaphoreRwLock&) = delete;

    bool IsValid() const { return m_readers != nullptr; }

    // Throws zul::ResultCodeException when the lock cannot be taken; returns 0.
    zul::result_t LockShared();
    // The result; the caller throws on a failure.
    zul::result_t LockExclusive();
    // Releases a shared or the exclusive hold.
    zul::result_t Unlock();

    // For tests: the counters under the critical section.
    struct State {
        std::int32_t active;
        std::uint32_t waitingReaders;
        std::uint32_t waitingWriters;
        std::uint32_t writerThreadId;
    };
    State Snapshot();

private:
    // A hold that the calling thread can never get because it holds the lock for writing.
    bool SelfDeadlock() const;
    // The outcome check is a place of each lock operation.
    zul::result_t Wait(platform::HANDLE semaphore, zul::detail::ReportGate& outcomeGate);
    // Under the section, once m_nActive has reached 0: the next writer, else all waiting readers.
    void HandOver();
    // Under the section: the waiting readers join the holders.
    void AdmitWaitingReaders();
    // A waiter whose wait failed takes itself out, leaving the lock as if it had never waited.
    void WithdrawReader();
    void WithdrawWriter();

    platform::CRITICAL_SECTION m_section;
    platform::HANDLE m_readers = nullptr;
    platform::HANDLE m_writers = nullptr;
    std::uint32_t m_waitingReaders = 0;
    std::uint32_t m_waitingWriters = 0;
    std::int32_t m_nActive = 0;
    std::uint32_t m_WriterThreadId = 0xFFFFFFFFu;
};

}  // namespace tessel_helpers::tessel_msg_subscriber
