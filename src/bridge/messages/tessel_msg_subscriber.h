#pragma once
// Lets code of the newer framework receive the older framework's messages: a message receiver
// in the host's root object hands every message of a registered class to the handlers of its
// (class, receive point). Handlers run on the delivering thread under their entry's shared lock,
// with the thread's impersonation suspended, so they run as the process.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "bridge/messages/semaphore_rw_lock.h"
#include "bridge/tessel/root.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/types/vector.h"

namespace tessel_helpers::tessel_msg_subscriber {

// One message as the handlers see it.
struct TesselMessage {
    tessel::cMsgReceiver* receiver;
    std::uint32_t msg_cls;
    std::uint32_t msg_id;
    std::uintptr_t value1;
    std::uintptr_t value2;
    std::uintptr_t receivePoint;
    void* data;
    std::uintptr_t size;
};

using MsgHandler = std::function<tERROR(const TesselMessage&)>;

struct Registration {
    MsgHandler handler;
    std::uint32_t msgClass;
    std::uint32_t flags;
    std::uintptr_t receivePoint;
};

// Told the result code of every exception a delivery ends with. Not owned: it must outlive
// the subscriber.
class IMsgErrorSink {
public:
    virtual void OnError(zul::result_t rc) = 0;

protected:
    ~IMsgErrorSink() = default;
};

class TesselMsgSubscriber {
public:
    // Builds the handler map, creates the receiver and registers every class with it; throws
    // on failure, undoing what it did. The count starts at 0: the creator's AddRef makes it 1.
    TesselMsgSubscriber(zul::IServiceLocator* serviceLocator, const std::vector<Registration>& registrations,
                        IMsgErrorSink* errorSink);

    virtual std::uint32_t AddRef();
    virtual std::uint32_t Release();
    // Only id 0 is answered; any other gives 0x80000001.
    virtual zul::result_t QueryInterface(std::uint32_t iid, void** out);
    virtual tessel::cMsgReceiver* GetReceiver();

    // The receive procedure installed in the receiver.
    static tERROR MsgReceiveProc(tessel::cMsgReceiver* receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                 std::uintptr_t value1, std::uintptr_t value2, std::uintptr_t receivePoint, void* data,
                                 std::uintptr_t size);

    tERROR RecvMsg(const TesselMessage& message);

    // Subscribers alive in the module.
    static std::uint32_t LiveSubscribers();

protected:
    virtual ~TesselMsgSubscriber();

private:
    struct HandlerEntry {
        SemaphoreRwLock lock;
        zul::types::vector_t<MsgHandler> handlers;
    };
    using Key = std::pair<std::uint32_t, std::uintptr_t>;

    // A delivery holds the subscriber: the last Release only marks it dying while deliveries
    // run, and the last of them destroys it. Both steps run under one process-wide lock that
    // also guards the receiver's pointer to the subscriber.
    static TesselMsgSubscriber* BeginDelivery(tessel::cMsgReceiver* receiver);
    static void EndDelivery(TesselMsgSubscriber* subscriber);
    tERROR Dispatch(const TesselMessage& message);
    void CloseReceiver() noexcept;

    zul::interface_ptr_t<zul::IAllocator> m_alloc;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    std::atomic<std::uint32_t> m_refs{0};
    IMsgErrorSink* m_errorSink;
    std::map<Key, HandlerEntry> m_handlers;
    // The root that made the receiver; its service locator traces failed deliveries.
    tessel::cRoot* m_root = nullptr;
    tessel::cMsgReceiver* m_receiver = nullptr;
    bool m_ownsReceiver = true;
    // Under the process-wide delivery lock.
    std::uint32_t m_activeDeliveries = 0;
    bool m_dying = false;
};

}  // namespace tessel_helpers::tessel_msg_subscriber
