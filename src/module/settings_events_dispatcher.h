#pragma once
// The adapter's subscriber list: slots that may be called from several threads at once and that
// let a subscriber leave while it is being called. The lock is held only to choose or update
// slots, never while a subscriber is called or released, so a subscriber may subscribe or
// unsubscribe from inside OnChanged and nothing ever waits.
//
//   SettingsEventsDispatcher::Cursor cursor(dispatcher);
//   while (cursor.Next()) cursor.Current()->OnChanged(id);
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host_contract/compatible_settings_adapter.h"
#include "zul/host_interfaces.h"

namespace compatibility_layer {

class SettingsEventsDispatcher {
public:
    explicit SettingsEventsDispatcher(zul::ITracer* tracer) : m_tracer(tracer) {}
    // Releases every subscriber still held, a pending one of a slot before its subscriber.
    ~SettingsEventsDispatcher();
    SettingsEventsDispatcher(const SettingsEventsDispatcher&) = delete;
    SettingsEventsDispatcher& operator=(const SettingsEventsDispatcher&) = delete;

    // The operations of ICompatibleSettingsEventsSubscription; never throw.
    zul::result_t Subscribe(ICompatibleSettingsEvents* subscriber) noexcept;
    zul::result_t Unsubscribe(ICompatibleSettingsEvents* subscriber) noexcept;

    // Walks the subscribers of the slots that exist at its first step, in slot order. While it
    // holds a subscriber, that slot counts one running call, so an Unsubscribe of it is deferred
    // and the release is done by this cursor when the call ends.
    class Cursor {
    public:
        explicit Cursor(SettingsEventsDispatcher& dispatcher) : m_dispatcher(dispatcher) {}
        // Ends the call of the subscriber it holds (an exception left the loop).
        ~Cursor() { Step(false); }
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;

        // Ends the previous subscriber's call and moves to the next subscriber; false at the end.
        bool Next() { return Step(true); }
        // The subscriber being called; not an owned reference.
        ICompatibleSettingsEvents* Current() const { return m_subscriber; }

    private:
        bool Step(bool advance) noexcept;

        SettingsEventsDispatcher& m_dispatcher;
        std::size_t m_index = 0;
        std::size_t m_size = static_cast<std::size_t>(-1);  // all slots, fixed at the first step
        ICompatibleSettingsEvents* m_subscriber = nullptr;
    };

    // Slots in use or held by running calls (for the tests).
    std::size_t SlotCount() const;

private:
    struct Slot {
        ICompatibleSettingsEvents* m_subscriber = nullptr;              // owned reference
        ICompatibleSettingsEvents* m_detachPendingSubscriber = nullptr;  // owned reference
        std::uint32_t m_activeCalls = 0;
        bool IsFree() const { return !m_subscriber && !m_detachPendingSubscriber && m_activeCalls == 0; }
    };

    void TraceCall(const char* operation, const void* subscriber) const noexcept;

    mutable std::mutex m_lock;
    std::vector<Slot> m_slots;
    zul::ITracer* m_tracer;  // the adapter's, outlives the dispatcher's use of it
};

}  // namespace compatibility_layer
