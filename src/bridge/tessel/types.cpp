#include "bridge/tessel/types.h"

#include "platform/os_exception.h"

namespace tessel {

void RaiseAssert() {
    // The sink plays the structured handler that lets execution continue.
    platform::RaiseException(platform::kTesselAssertCode, 0, 0, nullptr);
}

}  // namespace tessel
