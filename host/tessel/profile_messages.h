#pragma once
// The task manager's profile messages as the host's message system sends them: the payload is
// the changed profile record. A message can be sent from a thread of its own, as the host's
// message system does.
#include <cstdint>
#include <future>
#include <string>

#include "bridge/tessel/task_manager.h"
#include "host/tessel/tessel_root.h"

namespace host {

inline constexpr std::uint32_t kProfileMessageClass = 0xc5f5a72eu;
inline constexpr std::uint32_t kProfileChangedMessageId = 0x1004u;

// Delivers "profile changed" for the named profile to the receivers registered for the task
// manager; the result of the receive procedure, 0x8000004C when none took it.
tERROR DeliverProfileChanged(TesselRoot& root, tessel::cTaskManager* tm, const std::string& profileName,
                             std::uint32_t msgId = kProfileChangedMessageId);
// The same message with a payload that is not a profile object: data and size as given.
tERROR DeliverProfileMessage(TesselRoot& root, tessel::cTaskManager* tm, std::uint32_t msgId, void* data,
                             std::uintptr_t size);
// DeliverProfileChanged on a new thread; the future gives its result.
std::future<tERROR> DeliverProfileChangedAsync(TesselRoot& root, tessel::cTaskManager* tm, std::string profileName);

}  // namespace host
