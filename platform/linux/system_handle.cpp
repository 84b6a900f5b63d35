#include "platform/system_handle.h"

#include "platform/last_error.h"

namespace platform::system_handle {

// Every handle here is a stand-in object's: none comes from the system.
HANDLE Track(HANDLE handle) { return handle; }

bool Close(HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

std::size_t OpenCount() { return 0; }

}  // namespace platform::system_handle
