#include "bridge/tessel/types.h"

#include <mutex>
#include <vector>

#include "platform/os_exception.h"

namespace tessel {

namespace {
// The flags that have been raised, for the test-only reset; only a first raise adds to it.
std::mutex g_raisedFlagsLock;
std::vector<bool*>& RaisedFlags() {
    static std::vector<bool*> flags;
    return flags;
}
}  // namespace

void RaiseAssert() {
    // The sink plays the structured handler that lets execution continue.
    platform::RaiseException(platform::kTesselAssertCode, 0, 0, nullptr);
}

void RaiseAssertOnce(bool& raised) {
    if (raised) return;
    raised = true;
    try {
        std::lock_guard<std::mutex> hold(g_raisedFlagsLock);
        RaisedFlags().push_back(&raised);
    } catch (...) {
        // Only the test-only reset misses the flag; the report itself still goes out.
    }
    RaiseAssert();
}

void ResetReportFlagsForTesting() noexcept {
    std::lock_guard<std::mutex> hold(g_raisedFlagsLock);
    for (bool* flag : RaisedFlags()) *flag = false;
    RaisedFlags().clear();
}

}  // namespace tessel
