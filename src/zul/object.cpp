/*
 * Holds the atomic counting behind object lifetimes, per object and for the whole module, and the
 * table lookup that turns an interface id into a pointer.
 */
#include "zul/object.h"

namespace zul::detail {
namespace {
std::atomic<std::uint32_t> g_moduleObjectCount{0};
}

void IncrementModuleObjectCount() { g_moduleObjectCount.fetch_add(1, std::memory_order_relaxed); }

void DecrementModuleObjectCount() { g_moduleObjectCount.fetch_sub(1, std::memory_order_release); }

std::uint32_t GetModuleObjectCount() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return g_moduleObjectCount.load(std::memory_order_seq_cst);
}

std::uint32_t AddRefCount(std::atomic<std::uint32_t>& refs) {
    const std::uint32_t ref = refs.fetch_add(1, std::memory_order_relaxed) + 1;
    // Fails when the count was 0, meaning the object was already released for the last time, or
    // when it wrapped.
    ZUL_ASSERT(ref > 1);
    return ref;
}

std::uint32_t ReleaseCount(std::atomic<std::uint32_t>& refs) {
    const std::uint32_t ref = refs.fetch_sub(1, std::memory_order_release) - 1;
    ZUL_ASSERT(static_cast<int32_t>(ref) >= 0);
    // Pairs with the release decrements, so the thread that destroys the object sees the other
    // threads' earlier writes.
    if (ref == 0) std::atomic_thread_fence(std::memory_order_acquire);
    return ref;
}

void* FindCastOffset(void* object, std::uint32_t iid, const std::uint32_t* ids, const std::ptrdiff_t* offsets,
                     std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The two arrays run in parallel, offsets are in bytes, and the first match wins. No
        // reference is added.
        if (ids[i] == iid) return static_cast<char*>(object) + offsets[i];
    }
    return nullptr;
}

}  // namespace zul::detail
