#pragma once
// Turns the task manager's profile-change messages into OnChanged calls: every compatible
// settings id whose converters read the changed profile, in ascending order, to every
// subscriber. It is shared between the adapter and the message deliveries under way, so a
// delivery that runs while the adapter goes away still has its subscribers and its map.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "bridge/messages/tessel_msg_subscriber.h"
#include "module/settings_events_dispatcher.h"
#include "zul/object.h"

namespace compatibility_layer {

// The message class of the task manager's profile messages, and the id of a changed profile.
inline constexpr std::uint32_t kProfileMessageClass = 0xc5f5a72eu;
inline constexpr std::uint32_t kProfileChangedMessageId = 0x1004u;

// Product profile name → the settings ids whose converters read it.
using ProfileSerIds = std::unordered_map<std::string, std::set<std::uint32_t>>;

class SettingsEventsNotifier {
public:
    SettingsEventsNotifier(zul::interface_ptr_t<zul::ITracer> tracer, ProfileSerIds&& profileSerIds)
        : m_tracer(std::move(tracer)), m_profileSerIds(std::move(profileSerIds)), m_dispatcher(TracerOrNull()) {}

    SettingsEventsDispatcher& Dispatcher() { return m_dispatcher; }
    const ProfileSerIds& Profiles() const { return m_profileSerIds; }

    // The handler of the profile messages. 0 for a message it ignores (another id, a profile no
    // kind reads, a payload that is not a profile); a subscriber's failure ends the notification
    // and comes back remapped to the older framework's codes. Never throws.
    std::uint32_t MsgReceive(const tessel_helpers::tessel_msg_subscriber::TesselMessage& message) noexcept;

private:
    zul::ITracer* TracerOrNull() const { return m_tracer ? m_tracer.raw() : nullptr; }
    void Notify(const std::string& profileName, const std::set<std::uint32_t>& ids);

    zul::interface_ptr_t<zul::ITracer> m_tracer;
    const ProfileSerIds m_profileSerIds;  // filled once, read by every delivery
    SettingsEventsDispatcher m_dispatcher;
};

}  // namespace compatibility_layer
