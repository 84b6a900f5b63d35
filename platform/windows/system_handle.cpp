// This layer's headers come first: <windows.h> defines the ERROR_* names of sync_handle.h as
// macros, which would break their declarations.
#include "platform/last_error.h"
#include "platform/system_handle.h"

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace platform::system_handle {
namespace {

struct Tracked {
    std::mutex mutex;
    std::unordered_set<HANDLE> handles;
};

Tracked& State() {
    static Tracked tracked;
    return tracked;
}

}  // namespace

HANDLE Track(HANDLE handle) {
    if (handle) {
        Tracked& t = State();
        std::lock_guard lock(t.mutex);
        t.handles.insert(handle);
    }
    return handle;
}

bool Close(HANDLE handle) {
    if (!::CloseHandle(static_cast<::HANDLE>(handle))) {
        SetLastError(static_cast<std::uint32_t>(::GetLastError()));
        return false;
    }
    Tracked& t = State();
    std::lock_guard lock(t.mutex);
    t.handles.erase(handle);
    return true;
}

std::size_t OpenCount() {
    Tracked& t = State();
    std::lock_guard lock(t.mutex);
    return t.handles.size();
}

}  // namespace platform::system_handle
