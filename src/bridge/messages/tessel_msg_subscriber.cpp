/*
 * Routes messages from a framework receiver object to handlers kept in a map under message class
 * and receive point. The constructor fills the map, creates the receiver through the root object,
 * stores the subscriber's pointer in it as context and then registers each class. For each message
 * MsgReceiveProc gets the subscriber back from that context, counts the delivery, and passes the
 * message through RecvMsg, which looks after the thread's identity, to Dispatch, which runs the
 * handlers. One process-wide mutex guards the context pointer, the delivery count and the dying
 * flag, so a subscriber released during a delivery is deleted only when its last delivery ends.
 */
#include "bridge/messages/tessel_msg_subscriber.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "bridge/messages/groot_provider.h"
#include "bridge/tessel_result.h"
#include "zul/security_context.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"
#include "zul/trace.h"

namespace tessel_helpers::tessel_msg_subscriber {
namespace {

constexpr char kSource[] = "libs/tessel_msg_subscriber/sources/tessel_msg_subscriber_impl";
constexpr char kTracePrefix[] = "tsmsgsub\t";

std::atomic<std::uint32_t> g_liveSubscribers{0};

// Shared by all subscribers and not a member, because BeginDelivery must hold it before it knows
// whether the subscriber still exists. It is not recursive, so no code may hold it while calling
// CloseReceiver or deleting a subscriber.
std::mutex& DeliveryMutex() {
    static std::mutex mutex;
    return mutex;
}

void TraceText(zul::ITracer* tracer, std::uint32_t level, const char* text) {
    try {
        zul::TraceRecord record;
        zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, level);
        if (!open) return;
        zul::trace_stream_t stream(open);
        stream << text;
    } catch (...) {
        // Tracing never fails a delivery.
    }
}

// A service from the locator without throwing: a missing one is reported with its member name.
template <class I>
void TakeService(zul::IServiceLocator* sl, zul::interface_ptr_t<I>& out, const char* name) {
    void** slot = out.put();
    // A null locator becomes an ordinary failure here. The constructor then carries on without the
    // service, which is why later code tests m_tracer.empty().
    const zul::result_t rc = sl ? sl->GetInterface(I::kIid, 0, slot) : zul::eInvalidArgument;
    if (zul::Failed(rc)) out.put();
    // One gate per service (per instance of this template).
    ZUL_ASSERT_TEXT(zul::Succeeded(rc), name);
}

// Falls back to g_root in two cases: the provider lookup or GetRoot failed with an exception,
// which is traced, or GetRoot succeeded but left root null. The result may still be null, so the
// caller checks it.
tessel::cRoot* FindRoot(zul::IServiceLocator* sl, zul::ITracer* tracer) {
    try {
        zul::interface_ptr_t<ts_zul::IGRootProvider> provider;
        zul::GetInterface(sl, provider);
        tessel::cRoot* root = nullptr;
        ZUL_CHECK_RESULT_AT(kSource, 58, ts_zul::TesselErrorToZulResult(provider->GetRoot(&root)));
        if (root) return root;
    } catch (const std::exception&) {
        zul::TraceCurrentException(tracer, kTracePrefix);
    }
    TraceText(tracer, 200, "tsmsgsub\tCan't get IGRootProvider, use g_root directly");
    return g_root;
}

}  // namespace

TesselMsgSubscriber::TesselMsgSubscriber(zul::IServiceLocator* serviceLocator,
                                         const std::vector<Registration>& registrations, IMsgErrorSink* errorSink)
    : m_serviceLocator(serviceLocator), m_errorSink(errorSink) {
    TakeService(serviceLocator, m_alloc, "m_alloc");
    TakeService(serviceLocator, m_tracer, "m_tracer");
    // Both counts go up before the try block, so the catch block at its end must take them down
    // again: no destructor runs for an object whose constructor throws.
    zul::detail::IncrementModuleObjectCount();
    g_liveSubscribers.fetch_add(1);
    try {
        for (const Registration& registration : registrations) {
            const Key key{registration.msgClass, registration.receivePoint};
            auto found = m_handlers.find(key);
            // The entry is built in place because its lock cannot be copied. Registrations with
            // the same class and receive point share one entry: two of them give one key with two
            // handlers, run in registration order.
            if (found == m_handlers.end()) found = m_handlers.try_emplace(key).first;
            HandlerEntry& entry = found->second;
            const zul::result_t locked = entry.lock.LockExclusive();
            if (zul::Failed(locked)) throw zul::ResultCodeException(locked, zul::string16_t());
            try {
                entry.handlers.push_back(registration.handler);
            } catch (...) {
                entry.lock.Unlock();
                throw;
            }
            ZUL_ASSERT_TEXT(!entry.handlers.empty(), "!empty()");
            entry.lock.Unlock();
        }

        zul::ITracer* tracer = m_tracer.empty() ? nullptr : m_tracer.raw();
        tessel::cRoot* root = FindRoot(serviceLocator, tracer);
        ZUL_CHECK_AT(kSource, 96, root != nullptr);
        // Stored before the receiver exists, since MsgReceiveProc asks this root for the service
        // locator when a delivery fails.
        m_root = root;

        tessel::cObject* object = nullptr;
        ZUL_CHECK_RESULT_AT(
            kSource, 101,
            ts_zul::TesselErrorToZulResult(root->CreateChildObject(&object, tessel::kObjectKindMsgReceiver, 0, 0)))
            << "can't create msg receiver";
        // The cast is unchecked and rests on the object kind requested above. From here on
        // CloseReceiver has something to close if a later step throws.
        m_receiver = static_cast<tessel::cMsgReceiver*>(object);
        ZUL_CHECK_RESULT_AT(
            kSource, 104,
            ts_zul::TesselErrorToZulResult(m_receiver->SetPropertyPtr(
                tessel::kPropertyReceiveProc, reinterpret_cast<void*>(&TesselMsgSubscriber::MsgReceiveProc))))
            << "failed to set receive procedure";
        {
            // BeginDelivery reads this property under the same mutex. The map is complete by now
            // and is not changed while deliveries can run, so Dispatch searches it without a lock.
            std::lock_guard lock(DeliveryMutex());
            ZUL_CHECK_RESULT_AT(
                kSource, 107,
                ts_zul::TesselErrorToZulResult(m_receiver->SetPropertyPtr(tessel::kPropertyReceiverContext, this)));
        }
        ZUL_CHECK_RESULT_AT(kSource, 108, ts_zul::TesselErrorToZulResult(m_receiver->FinishCreation()));

        for (const Registration& registration : registrations) {
            const tERROR raw = m_receiver->RegisterMsgHandler(registration.msgClass, registration.flags,
                                                              registration.receivePoint, 0, 0, 0, 0);
            // Accepted as success: the handler is already in the map, and a key that occurs twice
            // in registrations is passed to RegisterMsgHandler twice.
            const bool already = raw == tessel::errALREADY_REGISTERED;
            if (!already) {
                char text[80];
                std::snprintf(text, sizeof text, "0x%08x", registration.msgClass);
                ZUL_CHECK_RESULT_AT(kSource, 117, ts_zul::TesselErrorToZulResult(raw))
                    << "failed to register message receiver handler: " << text;
            }
            if (zul::IsTraceLevelEnabled(tracer, zul::trace_level::kCall)) {
                char line[160];
                std::snprintf(line, sizeof line, "tsmsgsub\tMsg handler(Class=0x%08x\tflags=0x%08x\tTreeTop=0x%llx) %s",
                              registration.msgClass, registration.flags,
                              static_cast<unsigned long long>(registration.receivePoint),
                              already ? "already registered" : "successfully registered");
                TraceText(tracer, zul::trace_level::kCall, line);
            }
        }
    } catch (...) {
        // Clearing the context first stops new deliveries, so the count awaited below can only
        // fall. The wait is needed because the members are destroyed once this constructor throws.
        // Nothing sets m_dying on this path, so EndDelivery leaves the object alone.
        CloseReceiver();
        // A message that arrived after the first registration may still be running.
        for (;;) {
            {
                std::lock_guard lock(DeliveryMutex());
                if (m_activeDeliveries == 0) break;
            }
            // The mutex is free again at this point, which lets EndDelivery take it and lower the
            // count.
            std::this_thread::yield();
        }
        m_handlers.clear();
        g_liveSubscribers.fetch_sub(1);
        zul::detail::DecrementModuleObjectCount();
        throw;
    }
}

TesselMsgSubscriber::~TesselMsgSubscriber() {
    CloseReceiver();
    m_handlers.clear();
    g_liveSubscribers.fetch_sub(1);
    zul::detail::DecrementModuleObjectCount();
}

// Detaches the subscriber under the mutex, then closes the receiver if it is owned; one that is
// not owned is only detached. A second call finds m_receiver null and does nothing.
void TesselMsgSubscriber::CloseReceiver() noexcept {
    if (!m_receiver) return;
    {
        std::lock_guard lock(DeliveryMutex());
        m_receiver->SetPropertyPtr(tessel::kPropertyReceiverContext, nullptr);
    }
    if (m_ownsReceiver) m_receiver->CloseObject();
    m_receiver = nullptr;
}

std::uint32_t TesselMsgSubscriber::AddRef() { return m_refs.fetch_add(1) + 1; }

std::uint32_t TesselMsgSubscriber::Release() {
    const std::uint32_t before = m_refs.fetch_sub(1);
    // With before at 1, left is 0 and the object goes. With before at 0, left wraps to 0xFFFFFFFF,
    // which is -1 as a signed number, so the assertion reports it.
    const std::uint32_t left = before - 1;
    ZUL_ASSERT_TEXT(static_cast<std::int32_t>(left) >= 0, "static_cast<int32_t>(ref) >= 0");
    if (before == 0) {
        // Not ours to release: keep the object and the count as they were.
        m_refs.fetch_add(1);
        return 0;
    }
    if (left != 0) return left;
    bool destroy = false;
    {
        std::lock_guard lock(DeliveryMutex());
        m_dying = true;
        // No new delivery finds this subscriber from now on.
        if (m_receiver) m_receiver->SetPropertyPtr(tessel::kPropertyReceiverContext, nullptr);
        // Decided under the mutex so that exactly one side deletes. With one delivery running,
        // destroy stays false here; EndDelivery then takes the count from 1 to 0, sees m_dying and
        // deletes. A handler may therefore drop the last reference to its own subscriber.
        destroy = m_activeDeliveries == 0;
    }
    // Outside the locked scope, because the destructor takes DeliveryMutex again through
    // CloseReceiver.
    if (destroy) delete this;
    return 0;
}

zul::result_t TesselMsgSubscriber::QueryInterface(std::uint32_t iid, void** out) {
    // Only interface id 0 is answered. A refusal leaves out untouched; on success the caller owns
    // the added reference.
    if (iid != 0 || !out) return zul::eNoInterface;
    AddRef();
    *out = this;
    return zul::sOk;
}

tessel::cMsgReceiver* TesselMsgSubscriber::GetReceiver() { return m_receiver; }

std::uint32_t TesselMsgSubscriber::LiveSubscribers() { return g_liveSubscribers.load(); }

// Finding the subscriber and counting the delivery happen under one hold of the mutex; otherwise
// Release could delete it in between. Each non-null result must be matched by one EndDelivery.
TesselMsgSubscriber* TesselMsgSubscriber::BeginDelivery(tessel::cMsgReceiver* receiver) {
    std::lock_guard lock(DeliveryMutex());
    auto* subscriber = static_cast<TesselMsgSubscriber*>(receiver->GetPropertyPtr(tessel::kPropertyReceiverContext));
    if (!subscriber || subscriber->m_dying) return nullptr;
    ++subscriber->m_activeDeliveries;
    return subscriber;
}

void TesselMsgSubscriber::EndDelivery(TesselMsgSubscriber* subscriber) {
    bool destroy = false;
    {
        std::lock_guard lock(DeliveryMutex());
        // The decrement comes first so that it happens whether or not the subscriber is dying. The
        // answer is kept in a local: once the mutex is released, another thread may delete the
        // subscriber, so it must not be read again unless destroy is true.
        destroy = --subscriber->m_activeDeliveries == 0 && subscriber->m_dying;
    }
    if (destroy) delete subscriber;
}

// Turns exceptions into result codes for the framework. Both catch blocks set result and go on to
// EndDelivery, without which a released subscriber would never be deleted.
tERROR TesselMsgSubscriber::MsgReceiveProc(tessel::cMsgReceiver* receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                           std::uintptr_t value1, std::uintptr_t value2, std::uintptr_t receivePoint,
                                           void* data, std::uintptr_t size) {
    if (!receiver) return tessel::errNO_SUBSCRIBER;
    TesselMsgSubscriber* subscriber = BeginDelivery(receiver);
    if (!subscriber) return tessel::errNO_SUBSCRIBER;
    tERROR result;
    try {
        result =
            subscriber->RecvMsg(TesselMessage{receiver, msgClass, msgId, value1, value2, receivePoint, data, size});
    } catch (const std::exception&) {
        // RecvMsg handles what the handlers throw, so this serves failures outside Dispatch, such
        // as its check of GetThreadToken. A missing root gives a null locator.
        tessel::cRoot* root = subscriber->m_root;
        zul::IServiceLocator* sl =
            root ? static_cast<zul::IServiceLocator*>(root->GetPropertyPtr(tessel::kPropertyServiceLocator)) : nullptr;
        result = RemapResultCode(zul::TraceCurrentException(sl, kTracePrefix));
    } catch (...) {
        result = RemapResultCode(zul::eUnknownException);
    }
    EndDelivery(subscriber);
    return result;
}

tERROR TesselMsgSubscriber::RecvMsg(const TesselMessage& message) {
    zul::system::execution_context_t context;
    const zul::result_t opened = zul::system::GetThreadToken(context);
    // eNotFound is the one failure let through. When context is empty, the revert and the later
    // restore are both skipped.
    if (opened != zul::eNotFound) {
        ZUL_CHECK_RESULT_AT(kSource, 176, opened);
    }
    const bool saved = !context.empty();
    if (saved) {
        const bool reverted = zul::Succeeded(zul::system::RevertExecutionContextImpersonation());
        ZUL_ASSERT_TEXT(reverted, "(ZUL_SUCCEEDED(RevertExecutionContextImpersonation()))");
    }

    tERROR result = 0;
    std::exception_ptr escaped;
    try {
        result = Dispatch(message);
    } catch (...) {
        // Whatever a handler throws, the thread gets its identity back first; the failure is
        // traced and told afterwards, under that identity.
        escaped = std::current_exception();
    }

    zul::result_t notRestored = zul::sOk;
    if (saved) {
        const zul::result_t restored = zul::system::ImpersonateExecutionContext(context);
        if (zul::Failed(restored)) {
            ZUL_ASSERT_TEXT(false, "(ZUL_SUCCEEDED(ImpersonateExecutionContext(m_context)))");
            // The thread now runs as the process: the caller must know.
            notRestored = restored;
        }
        context.Release();
    }
    zul::result_t failure = zul::sOk;
    if (escaped) {
        try {
            // TraceCurrentException works on the exception being handled, so the stored one is
            // thrown again to make it current.
            std::rethrow_exception(escaped);
        } catch (...) {
            failure = zul::TraceCurrentException(m_tracer.empty() ? nullptr : m_tracer.raw(), kTracePrefix);
        }
    }
    // A handler's exception takes precedence; a failed restore is reported only when there was
    // none, and then replaces the handlers' result.
    if (zul::Succeeded(failure)) failure = notRestored;
    if (zul::Failed(failure)) {
        // Reached only for exceptions and a failed restore. An error code that a handler returns
        // goes straight back to the caller without the sink.
        if (m_errorSink) m_errorSink->OnError(failure);
        return RemapResultCode(failure);
    }
    return result;
}

tERROR TesselMsgSubscriber::Dispatch(const TesselMessage& message) {
    const auto found = m_handlers.find(Key{message.msg_cls, message.receivePoint});
    if (found == m_handlers.end()) {
        zul::ITracer* tracer = m_tracer.empty() ? nullptr : m_tracer.raw();
        if (zul::IsTraceLevelEnabled(tracer, 500)) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "tsmsgsub\ttessel_helpers::tessel_msg_subscriber::TesselMsgSubscriber::RecvMsg: "
                          "Message(Class=0x%08x\tReceivePoint=0x%llx) has not a point of processing.",
                          message.msg_cls, static_cast<unsigned long long>(message.receivePoint));
            TraceText(tracer, 500, line);
        }
        return 0;
    }
    HandlerEntry& entry = found->second;
    // Stands before the try block: LockShared throws when it fails, and a hold that was never
    // taken must not be unlocked. Being shared, it lets several threads run these handlers at
    // once.
    entry.lock.LockShared();
    tERROR result = 0;
    try {
        // The last handler decides the result: codes 5 and then 0 give 0. An exception skips the
        // remaining handlers.
        for (const MsgHandler& handler : entry.handlers) result = handler(message);
    } catch (...) {
        const bool unlocked = zul::Succeeded(entry.lock.Unlock());
        ZUL_ASSERT_TEXT(unlocked, "(ZUL_SUCCEEDED(sync.Unlock()))");
        throw;
    }
    const bool unlocked = zul::Succeeded(entry.lock.Unlock());
    ZUL_ASSERT_TEXT(unlocked, "(ZUL_SUCCEEDED(sync.Unlock()))");
    return result;
}

}  // namespace tessel_helpers::tessel_msg_subscriber
