#include "bridge/messages/semaphore_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "host/report_recorder.h"
#include "platform/sync.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace {

using tessel_helpers::tessel_msg_subscriber::SemaphoreRwLock;

// Waits until the lock's counters show the expected waiters (threads block on the semaphores).
// Bounded by time, not by a count of sleeps: a short sleep may return at once on some systems.
void AwaitWaiters(SemaphoreRwLock& lock, std::uint32_t readers, std::uint32_t writers) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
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

// ---- Failed waits leave the lock as if the waiter had never waited ----

constexpr std::uint32_t kNoThread = 0xFFFFFFFFu;
constexpr zul::result_t kAbandoned = 0x80010106u;

// Work on a thread of its own. Finish says whether it ended in time; a thread that hangs is left
// behind (its work holds what it uses through shared pointers), so a regression fails the test
// instead of hanging it.
class Background {
public:
    explicit Background(std::function<void()> work) {
        std::packaged_task<void()> task(std::move(work));
        m_done = task.get_future();
        m_thread = std::thread(std::move(task));
    }
    ~Background() {
        if (m_thread.joinable()) Finish();
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool Finish() {
        if (m_done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            m_thread.detach();
            return false;
        }
        m_thread.join();
        return true;
    }

private:
    std::future<void> m_done;
    std::thread m_thread;
};

// Keeps an injected failing wait open until the test lets it answer, so that other threads can
// act while the waiter is counted and inside its wait.
class HeldWait {
public:
    HeldWait() { platform::sync_control::SetInjectedWaitHook(&HeldWait::Hook, this); }
    ~HeldWait() {
        Open();
        platform::sync_control::SetInjectedWaitHook(nullptr, nullptr);
    }
    HeldWait(const HeldWait&) = delete;
    HeldWait& operator=(const HeldWait&) = delete;

    bool AwaitEntered() {
        // Bounded by time, as AwaitWaiters is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_entered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return m_entered;
    }
    void Open() { m_open = true; }

private:
    static void Hook(void* context) {
        auto* self = static_cast<HeldWait*>(context);
        self->m_entered = true;
        while (!self->m_open) std::this_thread::yield();
    }
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_open{false};
};

// The lock's own result of a shared lock, which throws on a failure.
zul::result_t LockSharedResult(SemaphoreRwLock& lock) {
    try {
        return lock.LockShared();
    } catch (const zul::ResultCodeException& e) {
        return e.GetResult();
    }
}

void ExpectFree(SemaphoreRwLock& lock) {
    const auto s = lock.Snapshot();
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.waitingReaders, 0u);
    EXPECT_EQ(s.waitingWriters, 0u);
    EXPECT_EQ(s.writerThreadId, kNoThread);
}

// Other threads take the lock both ways and leave it again. False when that hangs: the caller
// then stops using the lock, which the hung thread keeps.
bool ExpectUsable(const std::shared_ptr<SemaphoreRwLock>& lock) {
    Background cycle([lock] {
        EXPECT_EQ(lock->LockExclusive(), zul::sOk);
        EXPECT_EQ(lock->Unlock(), zul::sOk);
        EXPECT_EQ(LockSharedResult(*lock), zul::sOk);
        EXPECT_EQ(lock->Unlock(), zul::sOk);
    });
    const bool finished = cycle.Finish();
    EXPECT_TRUE(finished) << "a lock and unlock cycle hangs";
    if (finished) ExpectFree(*lock);
    return finished;
}

// While this thread holds the lock one way, another thread asking the other way waits until it
// is released: a unit left behind in a semaphore would let it in at once.
void ExpectOtherSideWaits(const std::shared_ptr<SemaphoreRwLock>& lock, bool holdExclusive) {
    if (holdExclusive) {
        ASSERT_EQ(lock->LockExclusive(), zul::sOk);
    } else {
        ASSERT_EQ(LockSharedResult(*lock), zul::sOk);
    }
    auto entered = std::make_shared<std::atomic<bool>>(false);
    Background other([lock, entered, holdExclusive] {
        EXPECT_EQ(holdExclusive ? LockSharedResult(*lock) : lock->LockExclusive(), zul::sOk);
        *entered = true;
        EXPECT_EQ(lock->Unlock(), zul::sOk);
    });
    AwaitWaiters(*lock, holdExclusive ? 1 : 0, holdExclusive ? 0 : 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered->load()) << (holdExclusive ? "a reader" : "a writer") << " got in beside the holder";
    EXPECT_EQ(lock->Unlock(), zul::sOk);
    EXPECT_TRUE(other.Finish());
    EXPECT_TRUE(entered->load());
    ExpectFree(*lock);
}

struct FailedWaitCase {
    const char* name;
    bool writer;      // the failing waiter asks for the exclusive hold (else the shared one)
    bool handedOver;  // the hold is handed to it while its wait is under way, before it fails
    platform::DWORD outcome;
    platform::DWORD error;
    zul::result_t expected;
};

// The failing waiter is counted and inside its wait; the main thread holds the lock the other
// way and, in the hand-over cases, releases it to the waiter just before the wait fails. The
// waiter gets the result of its failed wait, and the lock is left free, usable and exclusive.
TEST(SemaphoreRwLock, FailedWaitLeavesTheLockAsIfItHadNotWaited) {
    const platform::DWORD failed = platform::WAIT_FAILED;
    const zul::result_t invalid = zul::Win32ErrorToResult(platform::ERROR_INVALID_PARAMETER);
    const FailedWaitCase cases[] = {
        {"reader abandoned", false, false, platform::WAIT_ABANDONED, 0, kAbandoned},
        {"reader failed", false, false, failed, platform::ERROR_INVALID_PARAMETER, invalid},
        {"reader abandoned after hand-over", false, true, platform::WAIT_ABANDONED, 0, kAbandoned},
        {"reader failed after hand-over", false, true, failed, platform::ERROR_INVALID_PARAMETER, invalid},
        {"writer abandoned", true, false, platform::WAIT_ABANDONED, 0, kAbandoned},
        {"writer failed", true, false, failed, platform::ERROR_INVALID_PARAMETER, invalid},
        {"writer abandoned after hand-over", true, true, platform::WAIT_ABANDONED, 0, kAbandoned},
        {"writer failed after hand-over", true, true, failed, platform::ERROR_INVALID_PARAMETER, invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lock = std::make_shared<SemaphoreRwLock>();
        if (c.writer) {
            ASSERT_EQ(LockSharedResult(*lock), zul::sOk);
        } else {
            ASSERT_EQ(lock->LockExclusive(), zul::sOk);
        }
        const auto holder = lock->Snapshot();
        auto rc = std::make_shared<std::atomic<zul::result_t>>(zul::sOk);
        {
            HeldWait held;
            Background waiter([lock, rc, c] {
                platform::sync_control::FailNextWaits(1, c.outcome, c.error);
                *rc = c.writer ? lock->LockExclusive() : LockSharedResult(*lock);
            });
            ASSERT_TRUE(held.AwaitEntered());
            EXPECT_EQ(lock->Snapshot().waitingReaders, c.writer ? 0u : 1u);
            EXPECT_EQ(lock->Snapshot().waitingWriters, c.writer ? 1u : 0u);
            if (c.handedOver) {
                EXPECT_EQ(lock->Unlock(), zul::sOk);
                const auto handed = lock->Snapshot();
                EXPECT_EQ(handed.active, c.writer ? -1 : 1);
                EXPECT_EQ(handed.waitingReaders + handed.waitingWriters, 0u);
            }
            held.Open();
            ASSERT_TRUE(waiter.Finish());
        }
        EXPECT_EQ(rc->load(), c.expected);
        if (!c.handedOver) {
            // The main thread's hold is as it was, with no waiter left behind.
            const auto s = lock->Snapshot();
            EXPECT_EQ(s.active, holder.active);
            EXPECT_EQ(s.waitingReaders, 0u);
            EXPECT_EQ(s.waitingWriters, 0u);
            EXPECT_EQ(s.writerThreadId, holder.writerThreadId);
            EXPECT_EQ(lock->Unlock(), zul::sOk);
        }
        ExpectFree(*lock);
        if (!ExpectUsable(lock)) continue;
        ExpectOtherSideWaits(lock, true);
        ExpectOtherSideWaits(lock, false);
    }
}

// A reader that queued only because a writer waited comes in beside the holding reader once
// that writer's wait fails, as it would have if the writer had never asked.
TEST(SemaphoreRwLock, ReadersQueuedBehindAFailedWriterComeIn) {
    auto lock = std::make_shared<SemaphoreRwLock>();
    ASSERT_EQ(LockSharedResult(*lock), zul::sOk);
    auto rc = std::make_shared<std::atomic<zul::result_t>>(zul::sOk);
    auto readerIn = std::make_shared<std::atomic<bool>>(false);
    {
        HeldWait held;
        Background writer([lock, rc] {
            platform::sync_control::FailNextWaits(1, platform::WAIT_ABANDONED, 0);
            *rc = lock->LockExclusive();
        });
        ASSERT_TRUE(held.AwaitEntered());
        Background reader([lock, readerIn] {
            EXPECT_EQ(LockSharedResult(*lock), zul::sOk);
            *readerIn = true;
            EXPECT_EQ(lock->Unlock(), zul::sOk);
        });
        AwaitWaiters(*lock, 1, 1);
        EXPECT_FALSE(readerIn->load());
        held.Open();
        ASSERT_TRUE(writer.Finish());
        // The main thread still holds its shared lock while the reader comes and goes.
        EXPECT_TRUE(reader.Finish()) << "the reader still waits for a writer that gave up";
    }
    EXPECT_EQ(rc->load(), kAbandoned);
    EXPECT_TRUE(readerIn->load());
    const auto s = lock->Snapshot();
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.waitingReaders + s.waitingWriters, 0u);
    EXPECT_EQ(s.writerThreadId, kNoThread);
    EXPECT_EQ(lock->Unlock(), zul::sOk);
    if (ExpectUsable(lock)) ExpectOtherSideWaits(lock, false);
}

// Two readers are admitted together; one of them fails its wait after the hand-over. The other
// keeps its hold, the failed one's hold is released, and the writer that waits behind them
// gets the lock when the remaining reader leaves, not before.
TEST(SemaphoreRwLock, ReaderFailingAfterAJointHandOverReleasesOnlyItsOwnHold) {
    auto lock = std::make_shared<SemaphoreRwLock>();
    ASSERT_EQ(lock->LockExclusive(), zul::sOk);
    auto rc = std::make_shared<std::atomic<zul::result_t>>(zul::sOk);
    auto leave = std::make_shared<std::atomic<bool>>(false);
    auto inside = std::make_shared<std::atomic<bool>>(false);
    auto writerIn = std::make_shared<std::atomic<bool>>(false);
    HeldWait held;
    Background failing([lock, rc] {
        platform::sync_control::FailNextWaits(1, platform::WAIT_ABANDONED, 0);
        *rc = LockSharedResult(*lock);
    });
    ASSERT_TRUE(held.AwaitEntered());
    Background reader([lock, leave, inside] {
        EXPECT_EQ(LockSharedResult(*lock), zul::sOk);
        *inside = true;
        while (!*leave) std::this_thread::yield();
        EXPECT_EQ(lock->Unlock(), zul::sOk);
    });
    AwaitWaiters(*lock, 2, 0);
    EXPECT_EQ(lock->Unlock(), zul::sOk);
    EXPECT_EQ(lock->Snapshot().active, 2);
    held.Open();
    ASSERT_TRUE(failing.Finish());
    EXPECT_EQ(rc->load(), kAbandoned);
    for (int i = 0; i < 50000 && !*inside; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(inside->load());
    EXPECT_EQ(lock->Snapshot().active, 1);

    Background writer([lock, writerIn] {
        EXPECT_EQ(lock->LockExclusive(), zul::sOk);
        *writerIn = true;
        EXPECT_EQ(lock->Unlock(), zul::sOk);
    });
    AwaitWaiters(*lock, 0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn->load()) << "the writer got in beside a reader";
    *leave = true;
    EXPECT_TRUE(reader.Finish());
    EXPECT_TRUE(writer.Finish());
    EXPECT_TRUE(writerIn->load());
    ExpectFree(*lock);
    ExpectUsable(lock);
}

}  // namespace
