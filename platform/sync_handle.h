#pragma once
// Kernel object handles (semaphores, tokens) and CloseHandle. A handle names a shared object, so
// a thread that still waits on an object keeps it alive while another closes the handle.
#include <cstdint>
#include <memory>

namespace platform {

using HANDLE = void*;
using DWORD = std::uint32_t;

inline constexpr DWORD ERROR_INVALID_HANDLE = 6;

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// A new handle for the object; never null.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind an open handle, or null (with the last error ERROR_INVALID_HANDLE).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// False with ERROR_INVALID_HANDLE for a handle that is not open.
bool CloseHandle(HANDLE handle);

namespace handle_control {
// The next n calls of CloseHandle fail (ERROR_INVALID_HANDLE) and leave the handle open.
void FailNextCloses(std::uint32_t n);
// Open handles of every kind.
std::size_t OpenHandles();
}  // namespace handle_control

}  // namespace platform
