/*
 * Maps handle values to shared kernel objects in one table behind a mutex. InsertHandle adds an
 * entry, LookupHandle hands out a further reference to its object, and CloseHandle erases the
 * entry or passes a value the table does not know to system_handle. A test can make closes fail
 * before either place is consulted.
 */
#include "platform/sync_handle.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/last_error.h"
#include "platform/system_handle.h"

namespace platform {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Multiples of 4 like the system's handles, far above any the system gives out, so that
    // CloseHandle tells a stand-in's handle from the system's.
    std::uintptr_t next = 0x40000000;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

std::atomic<std::uint32_t> g_failCloses{0};

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t value = table.next;
    // Values go 0x40000000, 0x40000004 and so on; a closed one is not put back for reuse.
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The returned copy keeps the object alive even if another thread closes the handle right
    // afterwards.
    return found->second;
}

bool CloseHandle(HANDLE handle) {
    std::uint32_t pending = g_failCloses.load();
    // Leaves pending non-zero only if this call took one of the injected failures; the handle then
    // stays open.
    while (pending != 0 && !g_failCloses.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::shared_ptr<KernelObject> object;  // destroyed outside the table's lock
    {
        HandleTable& table = Table();
        std::lock_guard lock(table.mutex);
        const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == table.objects.end()) return system_handle::Close(handle);
        // Moving the reference out lets a last-reference destructor run after the lock is
        // released, so it may use the table itself.
        object = std::move(found->second);
        table.objects.erase(found);
    }
    return true;
}

namespace handle_control {
void FailNextCloses(std::uint32_t n) { g_failCloses.store(n); }
std::size_t OpenHandles() {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.objects.size() + system_handle::OpenCount();
}
}  // namespace handle_control

}  // namespace platform
