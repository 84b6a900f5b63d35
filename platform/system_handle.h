#pragma once
// Handles that the system itself gave out through this layer (on Windows: semaphores and the
// like), beside the stand-in objects of sync_handle.h, whose handles lie far above any the
// system uses. Linux has none. For this layer's own sources.
#include <cstddef>

#include "platform/sync_handle.h"

namespace platform::system_handle {

// Counts a handle the system just gave out (among OpenHandles) and hands it back.
HANDLE Track(HANDLE handle);
// Closes a handle of the system; false with the system's error (ERROR_INVALID_HANDLE for one
// that is not open).
bool Close(HANDLE handle);
// The tracked handles still open.
std::size_t OpenCount();

}  // namespace platform::system_handle
