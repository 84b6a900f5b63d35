#pragma once
// Element types and helpers for the vector tests: an element that owns storage from its own
// allocator (as strings and nested vectors do), whose copies can be made to throw, and which
// records how many are alive and in which order they are destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/counting_allocator.h"
#include "host/ref_counted.h"
#include "zul/allocator.h"
#include "zul/types/vector.h"

namespace vector_test {

struct CopyFailure : std::runtime_error {
    CopyFailure() : std::runtime_error("element copy failed") {}
};

// Counters of the Item type; reset by each test's fixture.
struct ItemProbe {
    static inline int live = 0;
    // The n-th copy from now on throws CopyFailure (1-based); 0 means never.
    static inline int throwOnCopy = 0;
    static inline int copies = 0;
    static inline bool recordDestruction = false;
    static inline std::vector<int> destroyed;

    static void Reset() {
        live = 0;
        throwOnCopy = 0;
        copies = 0;
        recordDestruction = false;
        destroyed.clear();
    }
};

// Holds one int in a block of its own allocator; default-constructed it holds nothing and has
// no allocator. Moves share the allocator and take the block; copies use the source's allocator.
class Item {
public:
    Item() noexcept { ++ItemProbe::live; }
    explicit Item(int value, const zul::abi_v1_allocator& allocator = {}) : m_allocator(allocator) {
        m_value = m_allocator.allocate_n<int>(1);
        *m_value = value;
        ++ItemProbe::live;
    }
    Item(const Item& other) : m_allocator(other.m_allocator) {
        ++ItemProbe::copies;
        if (ItemProbe::throwOnCopy != 0 && ItemProbe::copies == ItemProbe::throwOnCopy) throw CopyFailure();
        if (other.m_value != nullptr) {
            m_value = m_allocator.allocate_n<int>(1);
            *m_value = *other.m_value;
        }
        ++ItemProbe::live;
    }
    Item(Item&& other) noexcept : m_allocator(other.m_allocator), m_value(other.m_value) {
        other.m_value = nullptr;
        ++ItemProbe::live;
    }
    Item& operator=(const Item&) = delete;
    Item& operator=(Item&&) = delete;
    ~Item() {
        if (ItemProbe::recordDestruction) ItemProbe::destroyed.push_back(value());
        if (m_value != nullptr) m_allocator.deallocate(m_value, 1);
        --ItemProbe::live;
    }

    // 0 for an element that holds nothing (default-constructed or moved from).
    int value() const { return m_value ? *m_value : 0; }
    bool holds() const { return m_value != nullptr; }
    const zul::abi_v1_allocator& allocator() const { return m_allocator; }

    bool operator==(const Item& other) const { return value() == other.value(); }

private:
    zul::abi_v1_allocator m_allocator;
    int* m_value = nullptr;
};

inline int ValueOf(const Item& e) { return e.value(); }
inline int ValueOf(std::uint32_t e) { return static_cast<int>(e); }
inline int ValueOf(unsigned char e) { return e; }

template <class V>
std::vector<int> Values(const V& v) {
    std::vector<int> out;
    for (const auto& e : v) out.push_back(static_cast<int>(ValueOf(e)));
    return out;
}

// Everything observable of a vector, to prove that a failed operation changed nothing.
struct Snapshot {
    const void* data;
    std::size_t size;
    std::size_t capacity;
    zul::IAllocator* allocator;
    std::vector<int> values;

    template <class V>
    static Snapshot Of(const V& v) {
        return {v.data(), v.size(), v.capacity(), v.get_allocator().get(), Values(v)};
    }
    bool operator==(const Snapshot&) const = default;
};

// Fixture state shared by the vector tests: a host allocator and clean item counters.
class VectorTest : public ::testing::Test {
protected:
    void SetUp() override { ItemProbe::Reset(); }
    void TearDown() override { EXPECT_EQ(ItemProbe::live, 0) << "items leaked or destroyed twice"; }

    zul::abi_v1_allocator HostAllocator() const { return zul::abi_v1_allocator(m_heap.get()); }
    host::CountingAllocator& Heap() { return *m_heap; }
    // Items holding the given values, on the host allocator, in a block of capacity slots.
    zul::vector_t<Item> Items(const std::vector<int>& values, std::size_t capacity) {
        zul::vector_t<Item> v(HostAllocator());
        v.reserve(capacity);
        for (int value : values) v.push_back(Item(value, HostAllocator()));
        return v;
    }
    std::uint32_t HeapRefs() const { return m_heap->RefCount(); }

    host::Ref<host::CountingAllocator> m_heap = host::MakeRef<host::CountingAllocator>();
};

}  // namespace vector_test
