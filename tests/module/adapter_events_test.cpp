// The adapter's change events: a changed profile becomes OnChanged per settings id in ascending
// order to every subscriber in slot order; slots are reused; a subscriber may leave inside its
// own call; a failure ends the notification; messages that name nothing are ignored; deliveries
// and subscriptions on several threads at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "adapter_fixture.h"
#include "bridge/tessel/records.h"
#include "module/settings_events_dispatcher.h"

namespace {

using adapter_test::AdapterTest;
using adapter_test::Subscriber;

class AdapterEventsTest : public AdapterTest {
protected:
    std::vector<std::string> log;
    std::mutex logMutex;
    host::Ref<Subscriber> Make(const char* name) { return host::MakeRef<Subscriber>(name, &log, &logMutex); }
};

TEST_F(AdapterEventsTest, AProfileTwoKindsReadNotifiesEachOnceInAscendingOrder) {
    auto a = Make("a");
    auto b = Make("b");
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    ASSERT_EQ(Events().Subscribe(b.get()), 0u);
    EXPECT_EQ(Changed("Shared"), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a:10", "b:10", "a:30", "b:30"}));
    log.clear();
    EXPECT_EQ(Changed("Third"), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a:30", "b:30"}));
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::MsgReceive Notify subscriber=0x"));
    EXPECT_TRUE(Traced(700, " OnChanged profileName=Third serId=0x30"));
}

TEST_F(AdapterEventsTest, MessagesThatNameNothingNotifyNobody) {
    auto a = Make("a");
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    EXPECT_EQ(Changed("Unknown"), 0u);
    EXPECT_EQ(Changed("shared"), 0u);  // the names are matched exactly
    EXPECT_EQ(host::DeliverProfileChanged(root, &tm, "Shared", 0x1005u), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(AdapterEventsTest, APayloadThatIsNotAProfileIsReportedAndIgnored) {
    auto a = Make("a");
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    int notAnObject = 0;
    cTmProfileData notAProfile;
    EXPECT_EQ(host::DeliverProfileMessage(root, &tm, 0x1004u, &notAnObject, sizeof notAnObject), 0u);
    EXPECT_EQ(host::DeliverProfileMessage(root, &tm, 0x1004u, nullptr, ~std::uintptr_t{0}), 0u);
    EXPECT_EQ(host::DeliverProfileMessage(root, &tm, 0x1004u, notAProfile.object(), ~std::uintptr_t{0}), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Reported("profile"), 1u);
}

TEST_F(AdapterEventsTest, UnsubscribeRemovesOrFindsNothing) {
    auto a = Make("a");
    EXPECT_EQ(Events().Unsubscribe(a.get()), zul::eNotFound);
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_EQ(Events().Unsubscribe(a.get()), 0u);
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(Changed("Shared"), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(AdapterEventsTest, AFreedSlotIsTakenBeforeTheListGrows) {
    auto a = Make("a");
    auto b = Make("b");
    auto c = Make("c");
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    ASSERT_EQ(Events().Subscribe(b.get()), 0u);
    ASSERT_EQ(Events().Unsubscribe(a.get()), 0u);
    ASSERT_EQ(Events().Subscribe(c.get()), 0u);
    EXPECT_EQ(Changed("Only20"), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"c:20", "b:20"}));
}

TEST_F(AdapterEventsTest, OneSubscriberTwiceIsCalledTwice) {
    auto a = Make("a");
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    EXPECT_EQ(Changed("Only20"), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a:20", "a:20"}));
}

TEST_F(AdapterEventsTest, ASubscriberThatLeavesInsideItsCallIsReleasedWhenTheCallReturns) {
    auto a = Make("a");
    auto b = Make("b");
    zul::result_t unsubscribed = 0xffffffffu;
    std::uint32_t refsInside = 0;
    a->onChanged = [&](std::uint32_t) {
        unsubscribed = Events().Unsubscribe(a.get());
        refsInside = a->RefCount();
    };
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    ASSERT_EQ(Events().Subscribe(b.get()), 0u);
    EXPECT_EQ(Changed("Shared"), 0u);
    EXPECT_EQ(unsubscribed, 1u);
    EXPECT_EQ(refsInside, 2u);  // still held while it runs
    EXPECT_EQ(a->RefCount(), 1u);
    // No further call in the same notification: only b hears of the second id.
    EXPECT_EQ(log, (std::vector<std::string>{"a:10", "b:10", "b:30"}));
}

TEST_F(AdapterEventsTest, AFailingSubscriberEndsTheNotification) {
    auto a = Make("a");
    auto b = Make("b");
    a->result = 0x80000040u;
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    ASSERT_EQ(Events().Subscribe(b.get()), 0u);
    EXPECT_NE(Changed("Shared"), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a:10"}));
    EXPECT_TRUE(Traced(300, "compatibility_layer::CompatibleSettingsAdapter::MsgReceive OnChanged failed"));
    EXPECT_EQ(Reported("80000040"), 1u);
    // The running call's count was given back: the subscriber can leave at once.
    EXPECT_EQ(Events().Unsubscribe(a.get()), 0u);
}

TEST_F(AdapterEventsTest, ANetworkFailureOfASubscriberIsNotReported) {
    auto a = Make("a");
    a->result = 0x80020005u;
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    EXPECT_NE(Changed("Only20"), 0u);
    EXPECT_EQ(Reported("80020005"), 0u);
}

TEST_F(AdapterEventsTest, TheAdapterReleasesItsSubscribersWhenItGoes) {
    auto a = Make("a");
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    EXPECT_EQ(a->RefCount(), 3u);
    adapter.reset();
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(compatibility_layer::CompatibleSettingsAdapter::LiveAdapters(), 0u);
    // Nothing is registered any more.
    EXPECT_NE(Changed("Shared"), 0u);
}

TEST_F(AdapterEventsTest, DeliveriesOnOtherThreadsWhileSubscribersComeAndGo) {
    constexpr int kSubscribers = 8;
    constexpr int kRounds = 40;
    std::vector<host::Ref<Subscriber>> subscribers;
    for (int i = 0; i < kSubscribers; ++i) subscribers.push_back(host::MakeRef<Subscriber>("s"));
    // Half of them leave from inside their own call.
    for (int i = 0; i < kSubscribers; i += 2) {
        Subscriber* s = subscribers[i].get();
        s->onChanged = [this, s](std::uint32_t) { Events().Unsubscribe(s); };
    }
    auto& events = Events();
    std::thread churn([&] {
        for (int round = 0; round < kRounds; ++round)
            for (auto& s : subscribers) {
                events.Subscribe(s.get());
                events.Unsubscribe(s.get());
                events.Subscribe(s.get());
            }
    });
    std::vector<std::thread> deliverers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        deliverers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
                if (host::DeliverProfileChanged(root, &tm, "Shared") != 0) ++failures;
        });
    churn.join();
    for (std::thread& t : deliverers) t.join();
    EXPECT_EQ(failures.load(), 0);
    // A delivery from a thread of its own, as the host's message system sends it.
    EXPECT_EQ(host::DeliverProfileChangedAsync(root, &tm, "Only20").get(), 0u);
    adapter.reset();
    for (auto& s : subscribers) EXPECT_EQ(s->RefCount(), 1u);
}

TEST_F(AdapterEventsTest, TheAdapterMayGoWhileADeliveryIsCallingItsSubscriber) {
    auto a = Make("a");
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool adapterGone = false;
    a->onChanged = [&](std::uint32_t) {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return adapterGone; });
    };
    ASSERT_EQ(Events().Subscribe(a.get()), 0u);
    std::thread delivery([this] { EXPECT_EQ(host::DeliverProfileChanged(root, &tm, "Only20"), 0u); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }
    adapter.reset();  // does not wait for the delivery
    EXPECT_EQ(compatibility_layer::CompatibleSettingsAdapter::LiveAdapters(), 0u);
    {
        std::lock_guard lock(mutex);
        adapterGone = true;
    }
    changed.notify_all();
    delivery.join();
    // The delivery finished its call with the subscribers it had, then let them go.
    EXPECT_EQ(a->Ids(), (std::vector<std::uint32_t>{0x20u}));
    EXPECT_EQ(a->RefCount(), 1u);
}

// The dispatcher alone: a cursor visits only the slots that existed at its first step, and one
// destroyed while it holds a subscriber gives the call back.
TEST(SettingsEventsDispatcher, ACursorVisitsTheSlotsOfItsFirstStep) {
    compatibility_layer::SettingsEventsDispatcher dispatcher(nullptr);
    host::Ref<Subscriber> a = host::MakeRef<Subscriber>("a");
    host::Ref<Subscriber> b = host::MakeRef<Subscriber>("b");
    ASSERT_EQ(dispatcher.Subscribe(a.get()), 0u);
    std::vector<compatibility_layer::ICompatibleSettingsEvents*> seen;
    {
        compatibility_layer::SettingsEventsDispatcher::Cursor cursor(dispatcher);
        while (cursor.Next()) {
            seen.push_back(cursor.Current());
            dispatcher.Subscribe(b.get());  // appended: not visited by this cursor
        }
    }
    EXPECT_EQ(seen.size(), 1u);
    {
        compatibility_layer::SettingsEventsDispatcher::Cursor cursor(dispatcher);
        ASSERT_TRUE(cursor.Next());
        EXPECT_EQ(dispatcher.Unsubscribe(a.get()), 1u);  // deferred: a is being called
        EXPECT_EQ(a->RefCount(), 2u);
    }
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(dispatcher.Subscribe(a.get()), 0u);  // the freed first slot again
    EXPECT_EQ(dispatcher.SlotCount(), 2u);
}

}  // namespace
