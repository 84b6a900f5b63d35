/*
 * Keeps counted references to subscribers in reusable slots and hands them out one at a time
 * through cursors. A cursor raises a slot's call count while its subscriber is being called;
 * Unsubscribe then parks the reference in the slot, and the cursor that brings the count back to
 * zero releases it. Slots are never erased while the dispatcher lives, so a cursor's index stays
 * valid even when the vector grows.
 */
#include "module/settings_events_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "storage/storage_trace.h"
#include "zul/trace.h"

namespace compatibility_layer {

namespace {

constexpr char kDispatcherName[] =
    "product::EventDispatcherTracingProxy<struct compatibility_layer::ICompatibleSettingsEventsSubscription,"
    "struct compatibility_layer::ICompatibleSettingsEvents>";

struct TraceAddress {
    const void* address;
};
void TraceWrite(zul::trace_stream_t& s, TraceAddress a) {
    // Sixteen hex digits and the terminator fit a 64-bit address.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a.address)));
    s << digits;
}
using compat_storage::TraceWrite;

}  // namespace

// Takes no lock, so no cursor may be alive and no other thread may still be using the dispatcher.
SettingsEventsDispatcher::~SettingsEventsDispatcher() {
    for (Slot& slot : m_slots) {
        if (slot.m_detachPendingSubscriber) slot.m_detachPendingSubscriber->Release();
        if (slot.m_subscriber) slot.m_subscriber->Release();
        slot = Slot{};
    }
}

void SettingsEventsDispatcher::TraceCall(const char* operation, const void* subscriber) const noexcept {
    compat_storage::TraceLine(m_tracer, zul::trace_level::kCall, kDispatcherName, operation, " subscriber = 0x",
                              TraceAddress{subscriber});
}

// Duplicates are not looked for: a subscriber added twice takes two slots, is called twice in a
// walk and needs two Unsubscribe calls.
zul::result_t SettingsEventsDispatcher::Subscribe(ICompatibleSettingsEvents* subscriber) noexcept {
    TraceCall("::Subscribe", subscriber);
    if (!subscriber) return zul::eInvalidArgument;
    {
        std::lock_guard lock(m_lock);
        auto free = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.IsFree(); });
        if (free == m_slots.end()) {
            try {
                // Capacity grows 0, 4, 8, 16, and only when no slot is free.
                if (m_slots.size() == m_slots.capacity())
                    m_slots.reserve(std::max<std::size_t>(m_slots.size() * 2, 4));
                m_slots.emplace_back();
            } catch (...) {
                return zul::eOutOfMemory;  // the list is as it was
            }
            free = m_slots.end() - 1;
        }
        subscriber->AddRef();
        free->m_subscriber = subscriber;
    }
    return zul::sOk;
}

zul::result_t SettingsEventsDispatcher::Unsubscribe(ICompatibleSettingsEvents* subscriber) noexcept {
    TraceCall("::Unsubscribe", subscriber);
    ICompatibleSettingsEvents* release = nullptr;
    zul::result_t result = zul::sOk;
    {
        std::lock_guard lock(m_lock);
        auto found = std::find_if(m_slots.begin(), m_slots.end(), [subscriber](const Slot& s) {
            return subscriber && (s.m_subscriber == subscriber || s.m_detachPendingSubscriber == subscriber);
        });
        if (found == m_slots.end()) return zul::eNotFound;
        // No call is running, so the reference can leave the slot at once, which frees the slot
        // for reuse.
        if (found->m_activeCalls == 0) {
            release = found->m_subscriber;
            found->m_subscriber = nullptr;
        } else {
            // A repeated Unsubscribe during the call finds the reference already parked, changes
            // nothing and answers sFalse again.
            if (found->m_subscriber) {
                release = found->m_detachPendingSubscriber;
                found->m_detachPendingSubscriber = found->m_subscriber;
                found->m_subscriber = nullptr;
            }
            result = zul::sFalse;
        }
    }
    // Outside the lock: a subscriber's last release may call back into the adapter.
    if (release) release->Release();
    return result;
}

bool SettingsEventsDispatcher::Cursor::Step(bool advance) noexcept {
    ICompatibleSettingsEvents* detached = nullptr;
    {
        std::lock_guard lock(m_dispatcher.m_lock);
        std::vector<Slot>& slots = m_dispatcher.m_slots;
        if (m_subscriber) {
            Slot& slot = slots[m_index];
            // With two cursors in the same slot the count goes 2, 1, 0, and only the second to
            // finish takes the parked reference.
            if (--slot.m_activeCalls == 0) {
                detached = slot.m_detachPendingSubscriber;
                slot.m_detachPendingSubscriber = nullptr;
            }
            m_subscriber = nullptr;
            ++m_index;
        }
        if (advance) {
            // Slots appended after this point are not visited, but a free slot further on that is
            // refilled during the walk is.
            if (m_size == static_cast<std::size_t>(-1)) m_size = slots.size();
            for (; m_index < m_size; ++m_index) {
                Slot& slot = slots[m_index];
                if (!slot.m_subscriber) continue;
                // Counted under the same lock that read the pointer; otherwise an Unsubscribe in
                // between could release the subscriber before its call.
                ++slot.m_activeCalls;
                m_subscriber = slot.m_subscriber;
                break;
            }
        }
    }
    if (detached) detached->Release();
    return m_subscriber != nullptr;
}

std::size_t SettingsEventsDispatcher::SlotCount() const {
    std::lock_guard lock(m_lock);
    return m_slots.size();
}

}  // namespace compatibility_layer
