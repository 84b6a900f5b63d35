/*
 * Checks semaphores, critical sections and thread ids, both on one thread and between several. The
 * tests with several threads first wait for a known state, such as three blocked waiters or five
 * registered ids, so their results do not hang on timing. Injected failures are numbered or
 * counted, and each is used up by the calls that follow it.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/last_error.h"

namespace {

TEST(PlatformSync, SemaphoreCountsAndItsMaximum) {
    // Starts at 1 with a maximum of 2: the first wait takes the count to 0, and the second, with a
    // timeout of 0, gives up at once.
    platform::HANDLE s = platform::CreateSemaphoreW(nullptr, 1, 2, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(platform::WaitForSingleObjectEx(s, 0, false), platform::WAIT_OBJECT_0);
    EXPECT_EQ(platform::WaitForSingleObjectEx(s, 0, false), platform::WAIT_TIMEOUT);
    std::int32_t previous = -1;
    // Takes the count from 0 to its maximum of 2 and reports the 0 it had before. One more would
    // make 3, so the next release is refused.
    EXPECT_TRUE(platform::ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(platform::ReleaseSemaphore(s, 1, nullptr));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_TOO_MANY_POSTS);
    EXPECT_TRUE(platform::CloseHandle(s));
    EXPECT_EQ(platform::WaitForSingleObjectEx(s, 0, false), platform::WAIT_FAILED);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST(PlatformSync, ReleaseWakesEveryWaiterItCounts) {
    platform::HANDLE s = platform::CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (platform::WaitForSingleObjectEx(s, platform::INFINITE, false) == platform::WAIT_OBJECT_0) ++woken;
        });
    }
    while (platform::sync_control::WaitingThreads() < 3) std::this_thread::yield();
    // All three threads are blocked by now, so this one call has to wake every one of them.
    EXPECT_TRUE(platform::ReleaseSemaphore(s, 3, nullptr));
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), 3);
    platform::CloseHandle(s);
}

TEST(PlatformSync, InjectedCreationAndWaitFailures) {
    platform::sync_control::FailSemaphoreCreationNumber(2);
    platform::HANDLE first = platform::CreateSemaphoreW(nullptr, 0, 1, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(platform::CreateSemaphoreW(nullptr, 0, 1, nullptr), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_NOT_ENOUGH_MEMORY);
    platform::sync_control::FailNextWaits(1, platform::WAIT_ABANDONED, 0);
    // The count is 0 and the wait has no time limit, so only the injected result can make it
    // return.
    EXPECT_EQ(platform::WaitForSingleObjectEx(first, platform::INFINITE, false), platform::WAIT_ABANDONED);
    platform::CloseHandle(first);
}

TEST(PlatformSync, CriticalSectionIsRecursiveForItsOwner) {
    platform::CRITICAL_SECTION cs;
    platform::InitializeCriticalSection(&cs);
    platform::EnterCriticalSection(&cs);
    platform::EnterCriticalSection(&cs);
    bool otherGotIt = true;
    // Needs a second thread, because the owner's own attempt would succeed. The join ends the
    // attempt before the section is left and before the flag is read.
    std::thread([&] {
        otherGotIt = platform::TryEnterCriticalSection(&cs);
        if (otherGotIt) platform::LeaveCriticalSection(&cs);
    }).join();
    EXPECT_FALSE(otherGotIt);
    // Entered twice, so it must be left twice before it is free.
    platform::LeaveCriticalSection(&cs);
    platform::LeaveCriticalSection(&cs);
    platform::DeleteCriticalSection(&cs);
}

TEST(PlatformSync, ThreadIdsAreDistinctAndStable) {
    std::set<platform::DWORD> ids{platform::GetCurrentThreadId()};
    EXPECT_EQ(platform::GetCurrentThreadId(), *ids.begin());
    // All alive at once: the system may give a finished thread's number to a new one.
    std::mutex mutex;
    std::condition_variable allIn;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // Guards ids; the wait below gives the mutex up, so the other threads can insert
            // theirs.
            std::unique_lock lock(mutex);
            ids.insert(platform::GetCurrentThreadId());
            allIn.notify_all();
            // Five ids are the main thread's and four more. Were two equal, the set would never
            // reach 5; the time limit lets the test fail below instead of hanging.
            allIn.wait_for(lock, std::chrono::seconds(30), [&] { return ids.size() == 5u; });
        });
    }
    {
        // The block ends before the joins because the wait returns with the mutex held, and the
        // threads need it to finish.
        std::unique_lock lock(mutex);
        allIn.wait_for(lock, std::chrono::seconds(30), [&] { return ids.size() == 5u; });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ids.size(), 5u);
    // Neither 0 nor the value with all bits set may be handed out as a thread id.
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(ids.count(0xFFFFFFFFu), 0u);
}

}  // namespace
