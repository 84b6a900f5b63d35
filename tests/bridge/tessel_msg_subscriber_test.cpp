#include "bridge/messages/tessel_msg_subscriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/messages/groot_provider.h"
#include "host/counting_allocator.h"
#include "host/ref_counted.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "platform/token.h"
#include "tessel_fixture.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "zul/result_text.h"

namespace {

using tessel_helpers::tessel_msg_subscriber::IMsgErrorSink;
using tessel_helpers::tessel_msg_subscriber::Registration;
using tessel_helpers::tessel_msg_subscriber::TesselMessage;
using tessel_helpers::tessel_msg_subscriber::TesselMsgSubscriber;

constexpr std::uint32_t kProfileChanged = 0xC5F5A72Eu;

class RootProvider final : public host::RefCounted<ts_zul::IGRootProvider> {
public:
    explicit RootProvider(tessel::cRoot* root) : m_root(root) {}
    // The pointer is written whatever m_fail says. With a null root and a zero result this is a
    // provider that succeeds but has nothing to give.
    tERROR GetRoot(tessel::cRoot** out) override {
        *out = m_root;
        return m_fail;
    }
    tessel::cRoot* m_root;
    tERROR m_fail = 0;
};

// Collects failure results under a lock, since deliveries, and with them OnError, may come from
// several threads.
class Sink final : public IMsgErrorSink {
public:
    void OnError(zul::result_t rc) override {
        std::lock_guard lock(m_mutex);
        m_results.push_back(rc);
    }
    // Returns a copy made under the lock, so a test can examine it while further results arrive.
    std::vector<zul::result_t> Results() {
        std::lock_guard lock(m_mutex);
        return m_results;
    }

private:
    std::mutex m_mutex;
    std::vector<zul::result_t> m_results;
};

// Owns the creator's reference.
struct SubscriberRef {
    // Stands for exactly one reference, so it must not be copied, and a test whose handler or body
    // drops the last reference itself keeps a bare pointer instead.
    TesselMsgSubscriber* p = nullptr;
    ~SubscriberRef() {
        if (p) p->Release();
    }
};

class MsgSubscriber : public tessel_test::TesselTest {
protected:
    // Services have to be in the locator before Make, because the subscriber looks for its root
    // while it is being constructed.
    MsgSubscriber() {
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<ts_zul::IGRootProvider>(provider.get());
    }
    // Armed failures go first so that they cannot disturb the clean-up. The thread then returns to
    // the process identity, which would otherwise carry over into the next test, and the token is
    // closed last.
    ~MsgSubscriber() override {
        platform::token_control::Reset();
        platform::RevertToSelf();
        platform::CloseHandle(alice);
    }

    // A new subscriber starts with a count of zero, so the creator's reference is added here. If
    // the constructor throws, no reference exists and the exception goes straight to the test.
    TesselMsgSubscriber* Make(std::vector<Registration> registrations, IMsgErrorSink* sink = nullptr) {
        auto* s = new TesselMsgSubscriber(locator.get(), registrations, sink);
        s->AddRef();
        return s;
    }

    // Sends a message through the root as the host would. The last argument, the size, has all
    // bits set, and a handler test checks that it arrives unchanged.
    tERROR Deliver(std::uint32_t msgClass, std::uintptr_t point, std::uint32_t id = 4100) {
        return root.Deliver(msgClass, id, 0, 0, point, nullptr, ~std::uintptr_t{0});
    }

    std::vector<std::string> TraceLines(std::uint32_t level) { return tracer->Texts(level); }

    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<RootProvider> provider = host::MakeRef<RootProvider>(&root);
    platform::HANDLE alice = platform::token_control::CreateUserToken("alice");
};

Registration Handler(std::uint32_t msgClass, std::uintptr_t point, std::function<tERROR(const TesselMessage&)> f,
                     std::uint32_t flags = 0) {
    return Registration{std::move(f), msgClass, flags, point};
}

// Both registrations have the same class and point but different flags. The second is traced as
// already registered, so flags are not part of the key, and one receiver serves both handlers.
TEST_F(MsgSubscriber, RegistersEveryClassAndTracesIt) {
    SubscriberRef s{Make({Handler(
                              kProfileChanged, 0, [](const TesselMessage&) { return tERROR{0}; }, 0x10),
                          Handler(kProfileChanged, 0, [](const TesselMessage&) { return tERROR{0}; })})};
    ASSERT_NE(s.p->GetReceiver(), nullptr);
    ASSERT_EQ(root.Receivers().size(), 1u);
    EXPECT_TRUE(root.Receivers()[0]->IsReady());
    EXPECT_TRUE(root.Receivers()[0]->IsRegistered(kProfileChanged, 0));
    const auto lines = TraceLines(700);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "tsmsgsub\tMsg handler(Class=0xc5f5a72e\tflags=0x00000010\tTreeTop=0x0) successfully registered");
    EXPECT_EQ(lines[1], "tsmsgsub\tMsg handler(Class=0xc5f5a72e\tflags=0x00000000\tTreeTop=0x0) already registered");
    EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 1u);
}

// Handlers are grouped by class and point. The two at point 0 run in the order given and return 5
// and then 3; the delivery answers 3, so neither the first nor the largest result wins. The
// handler at point 7 is left alone.
TEST_F(MsgSubscriber, HandlersOfOneKeyRunInOrderAndTheLastResultCounts) {
    std::vector<std::string> calls;
    SubscriberRef s{Make({
        Handler(kProfileChanged, 0,
                [&](const TesselMessage& m) {
                    calls.push_back("first " + std::to_string(m.msg_id));
                    return tERROR{5};
                }),
        Handler(kProfileChanged, 7,
                [&](const TesselMessage&) {
                    calls.push_back("other point");
                    return tERROR{9};
                }),
        Handler(kProfileChanged, 0,
                [&](const TesselMessage& m) {
                    calls.push_back("second");
                    EXPECT_EQ(m.size, ~std::uintptr_t{0});
                    EXPECT_EQ(m.msg_cls, kProfileChanged);
                    return tERROR{3};
                }),
    })};
    EXPECT_EQ(Deliver(kProfileChanged, 0), 3u);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 4100", "second"}));
    calls.clear();
    EXPECT_EQ(Deliver(kProfileChanged, 7), 9u);
    EXPECT_EQ(calls, (std::vector<std::string>{"other point"}));
}

TEST_F(MsgSubscriber, MessageWithoutEntryIsTracedAndAnswersZero) {
    SubscriberRef s{Make({Handler(kProfileChanged, 0, [](const TesselMessage&) { return tERROR{1}; })})};
    // Nothing is registered for point 0x1F. The handler at point 0 would return 1, so the answer 0
    // shows that it did not run.
    EXPECT_EQ(TesselMsgSubscriber::MsgReceiveProc(s.p->GetReceiver(), kProfileChanged, 1, 0, 0, 0x1F, nullptr, 0), 0u);
    const auto lines = TraceLines(500);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "tsmsgsub\ttessel_helpers::tessel_msg_subscriber::TesselMsgSubscriber::RecvMsg: "
              "Message(Class=0xc5f5a72e\tReceivePoint=0x1f) has not a point of processing.");
}

// Handlers run on the delivering thread itself, so its user has to be put aside before them and
// put back afterwards, even when a handler throws. An empty identity means the thread acts as the
// process.
TEST_F(MsgSubscriber, ImpersonationIsSuspendedDuringHandlersAndRestoredAfter) {
    std::string seen = "<not run>";
    bool fail = false;
    SubscriberRef s{Make({Handler(kProfileChanged, 0, [&](const TesselMessage&) -> tERROR {
        seen = platform::token_control::CurrentIdentity();
        if (fail) throw std::runtime_error("handler failed");
        return 0;
    })})};
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(alice));
    EXPECT_EQ(Deliver(kProfileChanged, 0), 0u);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");

    fail = true;
    // Reset so that the value seen in the first delivery cannot satisfy the check after the
    // second.
    seen = "<not run>";
    EXPECT_TRUE(tessel::Failed(Deliver(kProfileChanged, 0)));
    EXPECT_EQ(seen, "");
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");

    // A thread that does not impersonate keeps running as the process.
    ASSERT_TRUE(platform::RevertToSelf());
    fail = false;
    EXPECT_EQ(Deliver(kProfileChanged, 0), 0u);
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "");
}

// Lends its records from a host tracer and notes the identity of the thread at each one.
class IdentityTracer final : public host::RefCounted<zul::ITracer> {
public:
    zul::result_t BeginRecord(std::uint32_t level, zul::TraceRecord* record, std::uint64_t capacity) override {
        // Level 300 is where these failures are traced. Other levels are passed on without a note,
        // so the list holds one identity for each failure.
        if (record && level == 300) m_identities.push_back(platform::token_control::CurrentIdentity());
        return m_inner->BeginRecord(level, record, capacity);
    }
    zul::result_t CommitRecord(char* buffer, std::uint64_t length) override {
        return m_inner->CommitRecord(buffer, length);
    }
    host::Ref<host::Tracer> m_inner = host::MakeRef<host::Tracer>();
    std::vector<std::string> m_identities;
};

// A handler that throws: the thread is its user again before the failure is traced and told.
TEST_F(MsgSubscriber, FailureIsTracedAndToldAfterTheIdentityIsBack) {
    auto identityTracer = host::MakeRef<IdentityTracer>();
    // Takes the place of the fixture's tracer, and must do so before the subscriber is made and
    // delivers.
    locator->Register<zul::ITracer>(identityTracer.get());
    // Needs no lock, unlike Sink, because the one delivery here runs on the test's own thread.
    struct IdentitySink final : IMsgErrorSink {
        void OnError(zul::result_t) override { identities.push_back(platform::token_control::CurrentIdentity()); }
        std::vector<std::string> identities;
    } sink;
    SubscriberRef s{Make({Handler(kProfileChanged, 0,
                                  [](const TesselMessage&) -> tERROR { throw std::runtime_error("handler failed"); })},
                         &sink)};
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(alice));
    EXPECT_TRUE(tessel::Failed(Deliver(kProfileChanged, 0)));
    // A single entry with the user's name proves the order: had the failure been traced before the
    // identity came back, the entry would be empty.
    EXPECT_EQ(identityTracer->m_identities, std::vector<std::string>{"alice"});
    ASSERT_EQ(identityTracer->m_inner->Texts(300).size(), 1u);
    // Finding the prefix at position 0 is a starts-with test, which leaves the wording after it
    // open.
    EXPECT_EQ(identityTracer->m_inner->Texts(300)[0].rfind("tsmsgsub\t", 0), 0u);
    EXPECT_EQ(sink.identities, std::vector<std::string>{"alice"});
}

// The same failure is told in two ways: the delivery answers 0x800000C5, while the sink receives
// zul::eNotFound. An empty handler is accepted at registration and fails only when a message
// arrives for it.
TEST_F(MsgSubscriber, HandlerFailuresGoToTheSinkAsRemappedResults) {
    Sink sink;
    SubscriberRef s{Make({Handler(kProfileChanged, 0,
                                  [](const TesselMessage&) -> tERROR {
                                      throw zul::ResultCodeException(zul::eNotFound, zul::string16_t());
                                  }),
                          Handler(kProfileChanged, 1, tessel_helpers::tessel_msg_subscriber::MsgHandler())},
                         &sink)};
    EXPECT_EQ(Deliver(kProfileChanged, 0), 0x800000C5u);       // not found, in the older numbering
    EXPECT_TRUE(tessel::Failed(Deliver(kProfileChanged, 1)));  // an empty handler throws
    const auto results = sink.Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], zul::eNotFound);
    EXPECT_EQ(tracer->Texts(300).size(), 2u);
}

TEST_F(MsgSubscriber, FailedReturnToTheUserIsAnErrorOfTheDelivery) {
    Sink sink;
    SubscriberRef s{Make({Handler(kProfileChanged, 0,
                                  [](const TesselMessage&) {
                                      // Armed inside the handler on purpose. Set any earlier, the
                                      // failure would hit the test's own impersonation below
                                      // rather than the return to the user.
                                      platform::token_control::FailNextImpersonations(1, platform::ERROR_ACCESS_DENIED);
                                      return tERROR{0};
                                  })},
                         &sink)};
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(alice));
    // The handler returned 0, but a thread that could not become its user again makes the whole
    // delivery fail, and the sink is told as well.
    EXPECT_EQ(Deliver(kProfileChanged, 0), zul::eAccessDenied);
    EXPECT_EQ(sink.Results(), std::vector<zul::result_t>{zul::eAccessDenied});
    EXPECT_EQ(reports.CountOf("(ZUL_SUCCEEDED(ImpersonateExecutionContext(m_context)))"), 1u);
}

TEST_F(MsgSubscriber, TokenThatCannotBeOpenedFailsTheDeliveryBeforeAnyHandler) {
    bool ran = false;
    SubscriberRef s{Make({Handler(kProfileChanged, 0, [&](const TesselMessage&) {
        ran = true;
        return tERROR{0};
    })})};
    root.SetServiceLocator(locator.get());
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(alice));
    // Without the thread's token there would be no way back to the user, so the delivery stops
    // before it changes the identity or runs a handler.
    platform::token_control::FailNextOpens(1, platform::ERROR_INVALID_HANDLE);
    EXPECT_EQ(Deliver(kProfileChanged, 0), zul::Win32ErrorToResult(platform::ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ran);
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
    // Traced through the service locator that the root keeps.
    const auto lines = TraceLines(300);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("tsmsgsub\t", 0), 0u);
    // The root belongs to the base fixture and outlives the locator, so it has to let go of it
    // here.
    root.SetServiceLocator(nullptr);
}

TEST_F(MsgSubscriber, DestructionDuringADeliveryWaitsForItsEnd) {
    TesselMsgSubscriber* s = nullptr;
    std::string after;
    // The lambda captures the variable s, not its value, because the pointer exists only once Make
    // has returned. No SubscriberRef is used, since the first handler gives up the sole reference.
    s = Make({Handler(kProfileChanged, 0,
                      [&](const TesselMessage&) {
                          // The count reaches zero here, but the running delivery keeps the object
                          // alive. Destroying it at once would pull the handler list away from
                          // under the second handler.
                          s->Release();  // the last reference goes while the handler runs
                          after = "still here";
                          return tERROR{4};
                      }),
              Handler(kProfileChanged, 0, [&](const TesselMessage&) {
                  after += ", second handler too";
                  return tERROR{6};
              })});
    // Fetched in advance, because s points to a destroyed object after the delivery. The receiver
    // itself stays with the root, closed, and can still be passed to the procedure.
    tessel::cMsgReceiver* receiver = s->GetReceiver();
    EXPECT_EQ(Deliver(kProfileChanged, 0), 6u);
    EXPECT_EQ(after, "still here, second handler too");
    EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 0u);
    EXPECT_TRUE(root.Receivers()[0]->IsClosed());
    // A late call of the procedure finds no subscriber.
    EXPECT_EQ(TesselMsgSubscriber::MsgReceiveProc(receiver, kProfileChanged, 1, 0, 0, 0, nullptr, 0), 0x800000D2u);
    EXPECT_EQ(TesselMsgSubscriber::MsgReceiveProc(nullptr, kProfileChanged, 1, 0, 0, 0, nullptr, 0), 0x800000D2u);
}

// The last reference goes on another thread while a handler runs: the subscriber stays whole
// until the handler and the rest of its delivery are done, takes no new delivery meanwhile, and
// is destroyed by the delivering thread at the end.
TEST_F(MsgSubscriber, ReleaseOnAnotherThreadDuringADelivery) {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool proceed = false;
    auto* s = Make({Handler(kProfileChanged, 0, [&](const TesselMessage&) {
        // Announces that the delivery has reached the handler, then waits. The wait gives up the
        // mutex, so the test thread can take it to see entered and later to set proceed.
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return proceed; });
        return tERROR{7};
    })});
    tessel::cMsgReceiver* receiver = s->GetReceiver();
    tERROR delivered = 0;
    std::thread deliverer(
        [&] { delivered = TesselMsgSubscriber::MsgReceiveProc(receiver, kProfileChanged, 4100, 0, 0, 0, nullptr, 0); });
    {
        std::unique_lock lock(mutex);
        // Releasing before the handler has been entered could destroy the subscriber ahead of the
        // delivery and miss the case under test.
        changed.wait(lock, [&] { return entered; });
    }
    // The count is zero but the object still lives, as the next line shows. Destruction has become
    // the task of the delivering thread.
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 1u);
    EXPECT_FALSE(root.Receivers()[0]->IsClosed());
    // Must be refused at once. If this call reached the handler, it would wait for proceed, which
    // only this thread sets.
    EXPECT_EQ(TesselMsgSubscriber::MsgReceiveProc(receiver, kProfileChanged, 4100, 0, 0, 0, nullptr, 0), 0x800000D2u);
    {
        std::lock_guard lock(mutex);
        proceed = true;
    }
    changed.notify_all();
    // Joining comes before the checks, because the other thread writes delivered and destroys the
    // subscriber.
    deliverer.join();
    EXPECT_EQ(delivered, 7u);
    EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 0u);
    EXPECT_TRUE(root.Receivers()[0]->IsClosed());
}

// Identifier 0 yields the object with a reference added. Releasing that one leaves a count of 1,
// the creator's own, which SubscriberRef drops at the end.
TEST_F(MsgSubscriber, QueryInterfaceAnswersOnlyItself) {
    SubscriberRef s{Make({})};
    void* out = nullptr;
    EXPECT_EQ(s.p->QueryInterface(0x12345678u, &out), 0x80000001u);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(s.p->QueryInterface(0, &out), zul::sOk);
    EXPECT_EQ(out, s.p);
    EXPECT_EQ(s.p->Release(), 1u);
}

TEST_F(MsgSubscriber, ReleaseBelowZeroIsReportedAndRefused) {
    // Made without Make, so the count is still zero and the Release below would take it to -1,
    // seen as negative through the signed cast.
    auto* s = new TesselMsgSubscriber(locator.get(), {}, nullptr);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(reports.CountOf("static_cast<int32_t>(ref) >= 0"), 1u);
    EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 1u);
    // Shows that the refused Release left the count at zero: one AddRef and one Release destroy
    // the object. A count stuck at -1 would have kept it alive.
    s->AddRef();
    s->Release();
    EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 0u);
}

// With the provider gone the subscriber falls back to g_root, which the base fixture binds to the
// same root, so delivery still works. The fallback is noted at level 200 and the failed lookup
// itself at level 300.
TEST_F(MsgSubscriber, WithoutRootProviderTheModulesRootServes) {
    locator->Unregister(ts_zul::IGRootProvider::kIid);
    SubscriberRef s{Make({Handler(kProfileChanged, 0, [](const TesselMessage&) { return tERROR{2}; })})};
    EXPECT_EQ(Deliver(kProfileChanged, 0), 2u);
    const auto fallback = TraceLines(200);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0], "tsmsgsub\tCan't get IGRootProvider, use g_root directly");
    ASSERT_EQ(TraceLines(300).size(), 1u);
    EXPECT_EQ(TraceLines(300)[0].rfind("tsmsgsub\t", 0), 0u);
}

TEST_F(MsgSubscriber, ConstructionFailuresUndoEverything) {
    // A baseline taken before the failures. The module's object count must return to it each time,
    // or a half-built subscriber would still be counted.
    const auto objects = zul::detail::GetModuleObjectCount();
    // Expects construction to throw with exactly this message and to leave nothing behind. The
    // narrow text is widened character by character, which suits ASCII.
    auto expectFailure = [&](const char* text) {
        try {
            Make({Handler(kProfileChanged, 0, [](const TesselMessage&) { return tERROR{0}; })});
            ADD_FAILURE() << text;
        } catch (const zul::Exception& e) {
            const std::u16string message(e.GetMessage().data(), e.GetMessage().size());
            EXPECT_EQ(message, std::u16string(text, text + std::char_traits<char>::length(text)));
        }
        EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 0u);
        EXPECT_EQ(zul::detail::GetModuleObjectCount(), objects);
    };
    root.FailCreateChildObject(0x80000041u);
    expectFailure("can't create msg receiver");
    // Cleared so that the next case fails for want of a root and not because of this setting.
    root.FailCreateChildObject(0);

    // No root from the provider and none bound: nothing to create a receiver in.
    {
        provider->m_root = nullptr;
        // Replaces the fixture's binding until the end of the block. Without it the fallback to
        // g_root would find a root and construction would succeed.
        host::ScopedGRoot none(nullptr);
        expectFailure("");
        provider->m_root = &root;
    }
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

// A root that hands out receivers whose registrations or properties fail.
class FaultyRoot final : public tessel::cRoot {
public:
    explicit FaultyRoot(host::TesselRoot& root) : m_root(root) {}
    tERROR RootHeapAlloc(void** out, std::uint32_t bytes) override { return m_root.RootHeapAlloc(out, bytes); }
    tERROR RootHeapRealloc(void** out, void* block, std::uint32_t bytes) override {
        return m_root.RootHeapRealloc(out, block, bytes);
    }
    void RootHeapFree(void* block) override { m_root.RootHeapFree(block); }
    tERROR CreateSerObject(std::uint32_t serid, zul::SerializableObject** out) override {
        return m_root.CreateSerObject(serid, out);
    }
    tERROR CopySerObject(zul::SerializableObject** target, const zul::SerializableObject* source) override {
        return m_root.CopySerObject(target, source);
    }
    tERROR DestroySerObject(zul::SerializableObject* record) override { return m_root.DestroySerObject(record); }
    tERROR LoadSerObject(zul::SerializableObject** target, tessel::cStorage* storage, const char* name,
                         std::uint32_t serid) override {
        return m_root.LoadSerObject(target, storage, name, serid);
    }
    tERROR SaveSerObject(const zul::SerializableObject* record, std::uint32_t serid, tessel::cStorage* storage,
                         const char* name) override {
        return m_root.SaveSerObject(record, serid, storage, name);
    }
    tERROR FindSerDescriptor(const tessel::tSerDescriptor** out, std::uint32_t serid) override {
        return m_root.FindSerDescriptor(out, serid);
    }
    tERROR ResolveFunction(void** slot, std::uint32_t moduleId, std::uint32_t functionId,
                           std::uint32_t reserved) override {
        return m_root.ResolveFunction(slot, moduleId, functionId, reserved);
    }
    void* GetPropertyPtr(std::uint32_t propertyId) override { return m_root.GetPropertyPtr(propertyId); }
    tERROR CreateChildObject(tessel::cObject** out, std::uint32_t kind, std::uint32_t a, std::uint32_t b) override {
        const tERROR rc = m_root.CreateChildObject(out, kind, a, b);
        // Only after success is the last receiver in the list the new one. After a failure it
        // could be an older receiver, or the list could be empty.
        if (rc == 0) {
            auto* receiver = m_root.Receivers().back().get();
            receiver->FailRegistration(m_failRegistration);
            receiver->FailSetProperty(m_failSetProperty);
        }
        return rc;
    }
    host::TesselRoot& m_root;
    tERROR m_failRegistration = 0;
    tERROR m_failSetProperty = 0;
};

TEST_F(MsgSubscriber, FailedReceiverSetUpClosesTheReceiver) {
    FaultyRoot faulty(root);
    provider->m_root = &faulty;
    const auto objects = zul::detail::GetModuleObjectCount();
    struct Case {
        tERROR registration;
        tERROR property;
        const char16_t* message;
    };
    // Both cases fail with the same code, so the message has to tell which step it was. A zero
    // lets the other step succeed.
    const Case cases[] = {
        {0x80000046u, 0, u"failed to register message receiver handler: 0xc5f5a72e"},
        {0, 0x80000046u, u"failed to set receive procedure"},
    };
    for (const Case& c : cases) {
        faulty.m_failRegistration = c.registration;
        faulty.m_failSetProperty = c.property;
        try {
            Make({Handler(kProfileChanged, 0, [](const TesselMessage&) { return tERROR{0}; })});
            ADD_FAILURE();
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetResult(), 0x80000046u);
            EXPECT_EQ(std::u16string(e.GetMessage().data(), e.GetMessage().size()), c.message);
        }
        // The root keeps its receivers, so the last in the list is the one made in this round. It
        // must be closed although no subscriber was completed.
        EXPECT_TRUE(root.Receivers().back()->IsClosed());
        EXPECT_EQ(TesselMsgSubscriber::LiveSubscribers(), 0u);
        EXPECT_EQ(zul::detail::GetModuleObjectCount(), objects);
    }
    // The faulty root is local to this test while the provider lives on in the fixture, so the
    // pointer is set back before it dangles.
    provider->m_root = &root;
}

// Several threads deliver at once, each impersonating its own user; every handler runs as the
// process, and each thread is its own user again afterwards.
TEST_F(MsgSubscriber, DeliveriesFromSeveralThreads) {
    std::atomic<int> calls{0};
    std::atomic<int> wrongIdentity{0};
    SubscriberRef s{Make({Handler(kProfileChanged, 0,
                                  [&](const TesselMessage&) {
                                      if (!platform::token_control::CurrentIdentity().empty()) ++wrongIdentity;
                                      ++calls;
                                      return tERROR{0};
                                  }),
                          Handler(kProfileChanged, 0, [&](const TesselMessage&) {
                              ++calls;
                              return tERROR{1};
                          })})};
    tessel::cMsgReceiver* receiver = s.p->GetReceiver();
    std::atomic<int> restored{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            const std::string user = "user" + std::to_string(t);
            platform::HANDLE token = platform::token_control::CreateUserToken(user);
            // Even threads impersonate and odd ones stay as the process, so both kinds of delivery
            // overlap in the same handlers.
            if (t % 2 == 0) platform::ImpersonateLoggedOnUser(token);
            for (int i = 0; i < 200; ++i) {
                TesselMsgSubscriber::MsgReceiveProc(receiver, kProfileChanged, 4100, 0, 0, 0, nullptr, 0);
            }
            // Checked after 200 deliveries and before the test reverts: even threads must still be
            // their own user, odd ones must have no user at all.
            if (platform::token_control::CurrentIdentity() == (t % 2 == 0 ? user : std::string())) ++restored;
            platform::RevertToSelf();
            platform::CloseHandle(token);
        });
    }
    for (auto& t : threads) t.join();
    // Six threads with 200 deliveries to two handlers make 2400 calls, so no handler was skipped
    // under contention.
    EXPECT_EQ(calls.load(), 6 * 200 * 2);
    EXPECT_EQ(wrongIdentity.load(), 0);
    EXPECT_EQ(restored.load(), 6);
}

// The handlers of one entry run under its shared lock: two deliveries are inside the same
// handler at once, neither waits for the other to leave.
TEST_F(MsgSubscriber, HandlersOfOneEntryRunTogetherUnderTheSharedLock) {
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    int most = 0;
    SubscriberRef s{Make({Handler(kProfileChanged, 0, [&](const TesselMessage&) {
        std::unique_lock lock(mutex);
        // Records the highest number of deliveries seen inside together. The mutex guards the
        // counters only, as the wait below releases it and lets the second delivery in.
        most = std::max(most, ++inside);
        changed.notify_all();
        // The test on most covers the delivery that wakes second: by then the other may have left
        // and brought inside back to 1. The time limit turns handlers that exclude each other into
        // a failed check, with most at 1, instead of a hang.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return inside == 2 || most == 2; });
        --inside;
        return tERROR{0};
    })})};
    tessel::cMsgReceiver* receiver = s.p->GetReceiver();
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back(
            [&] { TesselMsgSubscriber::MsgReceiveProc(receiver, kProfileChanged, 4100, 0, 0, 0, nullptr, 0); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(most, 2);
}

}  // namespace
