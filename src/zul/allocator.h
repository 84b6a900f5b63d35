#pragma once
// The allocator reference inside every framework container: a host allocator, or the process
// heap when null. Storage always goes back to the allocator that produced it.
#include <cstddef>
#include <cstdint>

#include "zul/checks.h"
#include "zul/host_interfaces.h"
#include "zul/std_exceptions.h"

namespace zul {

namespace math {
// Whether value is a multiple of alignment.
bool is_aligned(std::uintptr_t value, std::size_t alignment);
inline bool is_aligned(const void* p, std::size_t alignment) {
    return is_aligned(reinterpret_cast<std::uintptr_t>(p), alignment);
}
}  // namespace math

namespace detail {
// The process-heap pair; the size and alignment on return serve only the checks.
void* HeapAllocate(std::size_t bytes, std::size_t alignment);
void HeapDeallocate(void* ptr, std::size_t bytes, std::size_t alignment);

// Checks shared by every element type.
ZUL_SHARED_GATE(AllocateCountGate)
ZUL_SHARED_GATE(DeallocatePointerGate)
ZUL_SHARED_GATE(DeallocateCountGate)
}  // namespace detail

class abi_v1_allocator {
public:
    // The process heap.
    abi_v1_allocator() noexcept = default;
    // Takes a reference of its own on the host allocator.
    explicit abi_v1_allocator(IAllocator* allocator) noexcept : m_allocator(allocator) {
        if (m_allocator) m_allocator->AddRef();
    }
    abi_v1_allocator(const abi_v1_allocator& other) noexcept : abi_v1_allocator(other.m_allocator) {}
    abi_v1_allocator& operator=(const abi_v1_allocator& other) noexcept {
        if (this != &other) {
            abi_v1_allocator copy(other);
            swap(copy);
        }
        return *this;
    }
    ~abi_v1_allocator() { release(); }

    // The field may hold the complement of a released pointer only after destruction.
    // Null for the process heap.
    IAllocator* get() const noexcept { return m_allocator; }

    bool operator==(const abi_v1_allocator& other) const noexcept { return m_allocator == other.m_allocator; }

private:
    // Marks the field with the complement of the old pointer before releasing it, so a released
    // reference is never mistaken for a live one.
    void release() noexcept {
        if (m_allocator == nullptr) return;
        IAllocator* held = m_allocator;
        // A volatile store: the marking happens in the destructor and must survive optimisation.
        *static_cast<IAllocator* volatile*>(&m_allocator) =
            reinterpret_cast<IAllocator*>(~reinterpret_cast<std::uintptr_t>(held));
        held->Release();
    }

public:
    void swap(abi_v1_allocator& other) noexcept {
        IAllocator* p = m_allocator;
        m_allocator = other.m_allocator;
        other.m_allocator = p;
    }

    // Storage from the host allocator or the process heap; null on failure, never throws.
    void* allocate(std::size_t bytes, std::size_t alignment) const noexcept;

    // n elements of T; throws zul::bad_alloc when no storage comes back.
    template <class T>
    T* allocate_n(std::size_t n) const {
        ZUL_ASSERT_SHARED(detail::AllocateCountGate(), n != 0, "n != 0");
        void* p = allocate(n * sizeof(T), alignof(T));
        if (p == nullptr) throw bad_alloc();
        return static_cast<T*>(p);
    }

    // Returns storage of n elements (the capacity that was allocated).
    template <class T>
    void deallocate(T* ptr, std::size_t n) const noexcept {
        deallocate_bytes(ptr, n, sizeof(T), alignof(T));
    }

    void deallocate_bytes(void* ptr, std::size_t n, std::size_t elementSize, std::size_t alignment) const noexcept;

private:
    IAllocator* m_allocator = nullptr;
};

static_assert(sizeof(abi_v1_allocator) == 8);

inline void swap(abi_v1_allocator& a, abi_v1_allocator& b) noexcept { a.swap(b); }

}  // namespace zul
