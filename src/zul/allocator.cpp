/*
 * Obtains and returns container storage, through the host allocator when there is one and
 * otherwise through the process heap. Failed checks only report and execution goes on, so each
 * function still has to behave sensibly after one.
 */
#include "zul/allocator.h"

#include "platform/process_heap.h"

namespace zul {

// The framework's alignment limit; the platform's max_align_t may be larger.
static constexpr std::size_t kMaxAlignment = 8;

// Alignment 0 is reported and counts as aligned, which avoids a division by zero. One of 2^63 or
// more is reported too, but the remainder still decides.
bool math::is_aligned(std::uintptr_t value, std::size_t alignment) {
    if (alignment == 0 || alignment >= (std::size_t{1} << 63)) {
        ZUL_VERIFY(false);
        return alignment == 0 ? true : value % alignment == 0;
    }
    return value % alignment == 0;
}

void* abi_v1_allocator::allocate(std::size_t bytes, std::size_t alignment) const noexcept {
    if (alignment == 0) {
        ZUL_VERIFY(false);
    } else {
        ZUL_ASSERT_TEXT(alignment <= kMaxAlignment, "alignment <= alignof(std::max_align_t)");
    }
    // The host allocator is given only the size, so the alignment can only be checked on the
    // result. Null passes that check, because 0 is a multiple of any alignment, and reaches the
    // caller as the sign of failure.
    void* result = m_allocator ? m_allocator->Alloc(bytes) : detail::HeapAllocate(bytes, alignment);
    if (alignment != 0) ZUL_ASSERT_TEXT(math::is_aligned(result, alignment), "math::is_aligned(ptr, alignment)");
    return result;
}

void abi_v1_allocator::deallocate_bytes(void* ptr, std::size_t n, std::size_t elementSize,
                                        std::size_t alignment) const noexcept {
    ZUL_ASSERT_SHARED(detail::DeallocatePointerGate(), ptr != nullptr, "ptr != nullptr");
    ZUL_ASSERT_SHARED(detail::DeallocateCountGate(), n != 0, "n != 0");
    // The host takes back the bare pointer; the byte count and alignment matter only to the heap
    // path's checks.
    if (m_allocator)
        m_allocator->Free(ptr);
    else
        detail::HeapDeallocate(ptr, n * elementSize, alignment);
}

namespace detail {

void* HeapAllocate(std::size_t bytes, std::size_t alignment) {
    ZUL_ASSERT(bytes != 0);
    if (alignment == 0) {
        ZUL_ASSERT(alignment != 0);
    } else {
        ZUL_VERIFY(alignment <= kMaxAlignment);
    }
    platform::HANDLE heap = platform::GetProcessHeap();
    ZUL_VERIFY(heap != nullptr);
    // With flags 0 the block is not zeroed, and a failure comes back as null.
    void* result = platform::HeapAlloc(heap, 0, bytes);
    // A gate apart from the one in abi_v1_allocator::allocate.
    if (alignment != 0) ZUL_ASSERT_TEXT(math::is_aligned(result, alignment), "math::is_aligned(ptr, alignment)");
    return result;
}

void HeapDeallocate(void* ptr, std::size_t bytes, std::size_t alignment) {
    ZUL_ASSERT(ptr != nullptr);
    ZUL_ASSERT(bytes != 0);
    if (alignment == 0) {
        ZUL_ASSERT(alignment != 0);
    } else {
        ZUL_VERIFY(alignment <= kMaxAlignment);
    }
    platform::HANDLE heap = platform::GetProcessHeap();
    ZUL_VERIFY(heap != nullptr);
    const bool freed = platform::HeapFree(heap, 0, ptr);
    ZUL_VERIFY(freed);
}

}  // namespace detail
}  // namespace zul
