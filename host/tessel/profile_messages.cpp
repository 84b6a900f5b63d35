/*
 * Wraps a profile name in a profile record and sends it through the root, with the task manager's
 * address as receive point, so that only receivers registered for that manager take it.
 */
#include "host/tessel/profile_messages.h"

#include <thread>

#include "bridge/tessel/records.h"

namespace host {

tERROR DeliverProfileMessage(TesselRoot& root, tessel::cTaskManager* tm, std::uint32_t msgId, void* data,
                             std::uintptr_t size) {
    return root.Deliver(kProfileMessageClass, msgId, 0, 0, reinterpret_cast<std::uintptr_t>(tm), data, size);
}

tERROR DeliverProfileChanged(TesselRoot& root, tessel::cTaskManager* tm, const std::string& profileName,
                             std::uint32_t msgId) {
    cTmProfile profile(0);
    const tERROR assigned = profile.m_base.m_name.assign(profileName.c_str(), tessel::cCP_ANSI);
    if (tessel::Failed(assigned)) return assigned;
    // The profile lives on this stack frame, so a receiver must not keep the pointer past the
    // call.
    return DeliverProfileMessage(root, tm, msgId, profile.object(), ~std::uintptr_t{0});
}

std::future<tERROR> DeliverProfileChangedAsync(TesselRoot& root, tessel::cTaskManager* tm, std::string profileName) {
    // The name moves into the task, but root and tm are only referred to and must outlive it.
    return std::async(std::launch::async, [&root, tm, name = std::move(profileName)] {
        return DeliverProfileChanged(root, tm, name);
    });
}

}  // namespace host
