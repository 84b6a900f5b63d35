#include "bridge/messages/semaphore_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/report_recorder.h"
#include "platform/sync.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace {

using tessel_helpers::tessel_msg_subscriber::SemaphoreRwLock;

// Waits until the lock's counters show the expected waiters (threads block on the semaphores).
void AwaitWaiters(SemaphoreRwLock& lock, std::uint32_t readers, std::uint32_t writers) {
    for (int i = 0; i < 20000; ++i) {
        const auto s = lock.Snapshot();
        if (s.waitingReaders == readers && s.waitingWriters == writers) return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    FAIL() << "waiters did not arrive";
}

TEST(SemaphoreRwLock, FreshLockIsValidAndFree) {
    SemaphoreRwLock lock;
    EXPECT_TRUE(lock.IsValid());
    const auto s = lock.Snapshot();
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.writerThreadId, 0xFFFFFFFFu);
}

TEST(SemaphoreRwLock, ReadersShareAndAWriterExcludes) {
    SemaphoreRwLock lock;
    EXPECT_EQ(lock.LockShared(), zul::sOk);
    EXPECT_EQ(lock.LockShared(), zul::sOk);
    EXPECT_EQ(lock.Snapshot().active, 2);
    EXPECT_EQ(lock.Unlock(), zul::sOk);
    EXPECT_EQ(lock.Unlock(), zul::sOk);
    EXPECT_EQ(lock.LockExclusive(), zul::sOk);
    EXPECT_EQ(lock.Snapshot().active, -1);
    EXPECT_EQ(lock.Snapshot().writerThreadId, platform::GetCurrentThreadId());
    EXPECT_EQ(lock.Unlock(), zul::sOk);
    EXPECT_EQ(lock.Snapshot().writerThreadId, 0xFFFFFFFFu);
}

// Two readers hold it and a writer waits: a third reader waits too; the writer gets the lock
// when both readers leave, and the third reader when the writer leaves.
TEST(SemaphoreRwLock, WritersArePreferred) {
    SemaphoreRwLock lock;
    std::atomic<int> step{0};
    std::atomic<int> writerAt{-1};
    std::atomic<int> readerAt{-1};
    ASSERT_EQ(lock.LockShared(), zul::sOk);
    ASSERT_EQ(lock.LockShared(), zul::sOk);

    std::thread writer([&] {
        ASSERT_EQ(lock.LockExclusive(), zul::sOk);
        writerAt = step.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        step = 3;
        lock.Unlock();
    });
    AwaitWaiters(lock, 0, 1);
    EXPECT_NE(lock.Snapshot().writerThreadId, platform::GetCurrentThreadId());

    std::thread reader([&] {
        lock.LockShared();
        readerAt = step.load();
        lock.Unlock();
    });
    AwaitWaiters(lock, 1, 1);

    step = 1;
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(writerAt.load(), -1);  // one reader still holds it
    step = 2;
    lock.Unlock();
    writer.join();
    reader.join();
    EXPECT_EQ(writerAt.load(), 2);
    EXPECT_EQ(readerAt.load(), 3);
    EXPECT_EQ(lock.Snapshot().active, 0);
}

TEST(SemaphoreRwLock, WaitingReadersAreAdmittedTogether) {
    SemaphoreRwLock lock;
    ASSERT_EQ(lock.LockExclusive(), zul::sOk);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            lock.LockShared();
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            while (!leave) std::this_thread::yield();
            --inside;
            lock.Unlock();
        });
    }
    AwaitWaiters(lock, 3, 0);
    lock.Unlock();
    while (most.load() < 3) std::this_thread::yield();
    leave = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(most.load(), 3);
}

TEST(SemaphoreRwLock, ReenteringWriterIsRefusedInsteadOfWaitingForEver) {
    host::ReportRecorder reports;
    SemaphoreRwLock lock;
    ASSERT_EQ(lock.LockExclusive(), zul::sOk);
    EXPECT_EQ(lock.LockExclusive(), zul::eInvalidState);
    try {
        lock.LockShared();
        FAIL();
    } catch (const zul::ResultCodeException& e) {
        EXPECT_EQ(e.GetResult(), zul::eInvalidState);
    }
    // One report for each operation's check, none for a second refusal at the same place.
    EXPECT_EQ(reports.CountOf("m_nActive != -1 || m_WriterThreadId != ::GetCurrentThreadId()"), 2u);
    EXPECT_EQ(lock.LockExclusive(), zul::eInvalidState);
    EXPECT_THROW(lock.LockShared(), zul::ResultCodeException);
    EXPECT_EQ(reports.CountOf("m_nActive != -1 || m_WriterThreadId != ::GetCurrentThreadId()"), 2u);
    // The lock is still held once and works on.
    EXPECT_EQ(lock.Snapshot().active, -1);
    EXPECT_EQ(lock.Unlock(), zul::sOk);
    EXPECT_EQ(lock.LockShared(), zul::sOk);
    EXPECT_EQ(lock.Unlock(), zul::sOk);
}

TEST(SemaphoreRwLock, UnlockOfAFreeLockIsReportedAndRefused) {
    host::ReportRecorder reports;
    SemaphoreRwLock lock;
    EXPECT_EQ(lock.Unlock(), zul::eInvalidState);
    EXPECT_EQ(reports.CountOf("IsValid() && (m_nActive != 0)"), 1u);
    EXPECT_EQ(lock.Snapshot().active, 0);
    EXPECT_EQ(lock.LockExclusive(), zul::sOk);
    EXPECT_EQ(lock.Unlock(), zul::sOk);
}

TEST(SemaphoreRwLock, FailedWaitsGiveTheirResults) {
    host::ReportRecorder reports;
    SemaphoreRwLock lock;
    ASSERT_EQ(lock.LockExclusive(), zul::sOk);
    std::thread([&] {
        platform::sync_control::FailNextWaits(1, platform::WAIT_ABANDONED, 0);
        EXPECT_EQ(lock.LockExclusive(), 0x80010106u);
    }).join();
    std::thread([&] {
        platform::sync_control::FailNextWaits(1, platform::WAIT_TIMEOUT, 0);
        try {
            lock.LockShared();
            ADD_FAILURE();
        } catch (const zul::ResultCodeException& e) {
            EXPECT_TRUE(zul::Failed(e.GetResult()));
        }
    }).join();
    EXPECT_EQ(reports.CountOf("wait == ((DWORD)0xFFFFFFFF)"), 1u);
    // The writer's wait is a place of its own; a second odd outcome there is not reported again.
    for (int i = 0; i < 2; ++i) {
        std::thread([&] {
            platform::sync_control::FailNextWaits(1, platform::WAIT_TIMEOUT, 0);
            EXPECT_TRUE(zul::Failed(lock.LockExclusive()));
        }).join();
    }
    EXPECT_EQ(reports.CountOf("wait == ((DWORD)0xFFFFFFFF)"), 2u);
}

TEST(SemaphoreRwLock, FailedCreationThrowsAndLeavesNoHandle) {
    const std::size_t handles = platform::handle_control::OpenHandles();
    for (std::uint32_t k : {1u, 2u}) {
        platform::sync_control::FailSemaphoreCreationNumber(k);
        try {
            SemaphoreRwLock lock;
            FAIL() << k;
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetResult(), zul::Win32ErrorToResult(platform::ERROR_NOT_ENOUGH_MEMORY)) << k;
        }
        EXPECT_EQ(platform::handle_control::OpenHandles(), handles) << k;
    }
}

TEST(SemaphoreRwLock, ManyThreadsKeepWritersAlone) {
    SemaphoreRwLock lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> broken{false};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if ((i + t) % 5 == 0) {
                    if (lock.LockExclusive() != zul::sOk) broken = true;
                    if (++writers != 1 || readers != 0) broken = true;
                    ++counter;
                    --writers;
                } else {
                    lock.LockShared();
                    ++readers;
                    if (writers != 0) broken = true;
                    --readers;
                }
                lock.Unlock();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(broken.load());
    EXPECT_EQ(counter, 8 * 60);
    EXPECT_EQ(lock.Snapshot().active, 0);
}

}  // namespace
