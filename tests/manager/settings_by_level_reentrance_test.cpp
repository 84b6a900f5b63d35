// The re-entrance registry of the level search: a nested search on the same thread answers 3
// at once and the thread searches normally afterwards; the guard's release never throws while an
// exception unwinds; threads never wait for each other's searches.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "manager/settings_by_level_reentrance_guard.h"
#include "platform/sync.h"
#include "zul/checks.h"
#include "settings_by_level_test_support.h"

namespace by_level_test {
namespace {

using compatibility_layer::ReentranceGuard;
using compatibility_layer::ReentranceRegistry;

// A reusable barrier for a fixed number of threads, on a mutex and a condition variable.
// std::barrier is not used: where the C++ runtime has no futex (MinGW's), its waits can miss a
// wake-up and every thread then waits for ever.
class RoundBarrier {
public:
    explicit RoundBarrier(int threads) : m_threads(threads) {}

    void ArriveAndWait() {
        std::unique_lock lock(m_mutex);
        const std::uint64_t round = m_round;
        if (++m_arrived == m_threads) {
            m_arrived = 0;
            ++m_round;
            m_changed.notify_all();
            return;
        }
        m_changed.wait(lock, [&] { return m_round != round; });
    }

private:
    const int m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    std::uint64_t m_round = 0;
};

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line == text ? 1 : 0;
    return n;
}

TEST(SettingsByLevelReentranceGuard, ANestedGuardOnTheSameThreadHoldsNothing) {
    ReentranceRegistry registry;
    const std::uint32_t self = platform::GetCurrentThreadId();
    {
        ReentranceGuard outer(registry);
        EXPECT_TRUE(outer.Entered());
        {
            ReentranceGuard nested(registry);
            EXPECT_FALSE(nested.Entered());
            nested.Release();  // holds nothing: changes nothing
        }
        EXPECT_TRUE(registry.IsRegistered(self));
        outer.Release();
        EXPECT_FALSE(registry.IsRegistered(self));
    }
    ReentranceGuard again(registry);
    EXPECT_TRUE(again.Entered());
}

TEST(SettingsByLevelReentranceGuard, ALostRegistrationFailsTheReleaseButNeverLeavesTheDestructor) {
    host::ReportRecorder reports;
    ReentranceRegistry registry;
    const std::uint32_t self = platform::GetCurrentThreadId();
    {
        ReentranceGuard guard(registry);
        ASSERT_TRUE(registry.Unregister(self));
        try {
            guard.Release();
            ADD_FAILURE() << "released";
        } catch (const zul::CheckFailedException& e) {
            zul::string16_t text;
            e.GetDescription(text);
            EXPECT_NE(std::u16string_view(text.data(), text.size()).find(u"Already unlocked"), std::u16string_view::npos);
        }
    }
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
    zul::detail::ResetReportGatesForTesting();

    // The destructor runs during the unwinding of another exception: it must not throw.
    for (int i = 0; i < 2; ++i) {
        try {
            ReentranceGuard guard(registry);
            ASSERT_TRUE(guard.Entered());
            ASSERT_TRUE(registry.Unregister(self));
            throw std::runtime_error("leaving");
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "leaving");
        }
    }
    // The destructor reported instead of throwing, once for the place.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
    EXPECT_FALSE(registry.IsRegistered(self));
}

TEST(SettingsByLevelReentranceGuard, ThreadsHoldTheirGuardsAtTheSameTime) {
    ReentranceRegistry registry;
    constexpr int kThreads = 8;
    RoundBarrier allInside(kThreads);
    std::atomic<int> entered{0};
    std::atomic<int> nestedEntered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                ReentranceGuard guard(registry);
                entered += guard.Entered() ? 1 : 0;
                {
                    ReentranceGuard nested(registry);
                    nestedEntered += nested.Entered() ? 1 : 0;
                }
                // Every thread is inside its guard before any leaves: nobody waited for another.
                allInside.ArriveAndWait();
                guard.Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(entered.load(), kThreads * 20);
    EXPECT_EQ(nestedEntered.load(), 0);
}

class LevelSearchReentrance : public SettingsByLevelFixture {};

TEST_F(LevelSearchReentrance, ANestedSearchAnswersThreeAndTheOuterGoesOn) {
    h.SetPreset(0, 1, 0);
    h.SetPreset(2, 2, 1);
    h.SetPreset(3, 3, 2);
    std::uint32_t nested = 0xdead;
    Probe().duringApply = [&] { nested = h.LevelOf(h.Settings(1, 0)); };
    EXPECT_EQ(h.LevelOf(h.Settings(2, 1)), 1u);
    EXPECT_EQ(nested, 3u);
    const std::vector<std::string> lines = h.SearchLines();
    EXPECT_EQ(CountOf(lines, " Reentrance guard"), 1u);
    EXPECT_EQ(CountOf(lines, " returning level 1"), 1u);

    // Once the outer search has returned, the thread compares again.
    EXPECT_EQ(h.LevelOf(h.Settings(1, 0)), 0u);
    EXPECT_EQ(CountOf(h.SearchLines(), " Reentrance guard"), 1u);
    EXPECT_EQ(CountOf(h.SearchLines(), " returning level 0"), 1u);
    EXPECT_FALSE(ReentranceRegistry::Process().IsRegistered(platform::GetCurrentThreadId()));
}

TEST_F(LevelSearchReentrance, SearchesOnSeveralThreadsAtOnce) {
    // One host per thread over the shared root and meta-info; each expects a level of its own.
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<LevelHost>> hosts;
    for (int t = 0; t < kThreads; ++t) {
        hosts.push_back(std::make_unique<LevelHost>(root, meta.get()));
        hosts.back()->SetPreset(0, 10, 0);
        hosts.back()->SetPreset(2, 11, 1);
        hosts.back()->SetPreset(3, 12, 2);
    }
    RoundBarrier start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            LevelHost& mine = *hosts[t];
            const std::uint32_t expected = static_cast<std::uint32_t>(t);  // 3: matches no preset
            const zul::anydescrptr_t settings = mine.Settings(10 + t, t);
            start.ArriveAndWait();
            for (int round = 0; round < 5; ++round) {
                std::uint32_t nested = 0xdead;
                Probe().duringApply = [&] { nested = mine.LevelOf(settings); };
                if (mine.LevelOf(settings) != expected) ++wrong;
                if (nested != 3) ++wrong;
            }
            if (CountOf(mine.SearchLines(), " Reentrance guard") != 5) ++wrong;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (auto& host : hosts) host->locator->Unregister(pex::ISettingsCompatibilityFacade::kIid);
}

}  // namespace
}  // namespace by_level_test
