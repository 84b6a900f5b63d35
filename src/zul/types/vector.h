#pragma once
// The framework's growable array. Every list of a serializable structure is one, and so is every
// byte string (zul::blob_t). It owns its elements and one storage block, which always goes back
// to the allocator it came from; copies and moves share that allocator, never steal it.
//
// Growth: a request that does not fit grows the block to size + n when n exceeds the size,
// otherwise to twice the size (capped at max_size()), never to fewer than 4 elements. Copies and
// reserve allocate exactly. Every growing operation either completes or leaves the vector as it
// was: length errors and failed allocations come before anything is built, element moves cannot
// fail, and a failing element copy is undone by the guards below.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "zul/allocator.h"
#include "zul/checks.h"
#include "zul/std_exceptions.h"

namespace zul::detail {
// The contract checks of the vectors: one gate per text, shared by every element type.
ZUL_SHARED_GATE(VectorSizeNowGate)       // "max_size() >= size_now"
ZUL_SHARED_GATE(VectorCountLimitGate)    // "n <= max_size()"
ZUL_SHARED_GATE(VectorSizeLimitGate)     // "size() <= max_size() - n"
ZUL_SHARED_GATE(VectorNoRoomGate)        // "size() + n > capacity()"
ZUL_SHARED_GATE(VectorStorageCountGate)  // "n != 0"

inline constexpr const char kVectorAppendText[] = "vector::append";
inline constexpr const char kVectorInsertText[] = "vector::insert";
inline constexpr const char kVectorReserveText[] = "vector::reserve";
inline constexpr const char kVectorConstructText[] = "construct";
inline constexpr const char kVectorAtText[] = "zul::vector_t::at() const";

// One byte copy of count bytes. The two pointers are verified first; a null one with a count to
// copy would be written or read through, so after the report the copy is refused.
inline void VectorCopyBytes(void* destination, const void* source, std::size_t count) {
    if (count == 0) return;
    ZUL_VERIFY(destination != nullptr);
    ZUL_VERIFY(source != nullptr);
    if (destination == nullptr || source == nullptr) throw std::invalid_argument("zul::vector_t: null element range");
    std::memcpy(destination, source, count);
}
}  // namespace zul::detail

namespace zul::types {

// The gates through which the contract checks of vector_t<T> report. Every element type shares
// the vectors' common gates; a list that must keep gates of its own (the exception details)
// specializes this for its element type.
template <class T>
struct vector_gates {
    static zul::detail::ReportGate& SizeNow() { return zul::detail::VectorSizeNowGate(); }
    static zul::detail::ReportGate& CountLimit() { return zul::detail::VectorCountLimitGate(); }
    static zul::detail::ReportGate& SizeLimit() { return zul::detail::VectorSizeLimitGate(); }
    static zul::detail::ReportGate& NoRoom() { return zul::detail::VectorNoRoomGate(); }
    static zul::detail::ReportGate& StorageCount() { return zul::detail::VectorStorageCountGate(); }
};

template <class T, class Allocator = abi_v1_allocator>
class vector_t {
    static_assert(std::is_same_v<Allocator, abi_v1_allocator>, "framework vectors use the framework allocator");

public:
    using value_type = T;
    using allocator_type = Allocator;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    // Empty, no storage, the process heap.
    vector_t() noexcept = default;

    // Empty, no storage; the allocator is shared.
    explicit vector_t(const Allocator& allocator) noexcept : m_allocator(allocator) {}

    // Empty with a block of exactly capacity elements (none for 0); the allocator is shared.
    vector_t(const Allocator& allocator, size_type capacity) : m_allocator(allocator) {
        if (capacity > max_size()) throw length_error(zul::detail::kVectorConstructText);
        if (capacity == 0) return;
        StorageGuard g = allocate_storage(capacity);
        m_begin = m_end = g.begin;
        m_end_of_storage = g.end_of_storage;
        g.dismiss();
    }

    // Copies of [first, last) in a block of exactly their count; the allocator is shared.
    vector_t(const T* first, const T* last, const Allocator& allocator) : m_allocator(allocator) {
        copy_construct_from(first, static_cast<size_type>(last - first));
    }

    // The elements of a standard vector, on the process heap, appended as a range: the capacity
    // follows the growth rule (at least 4).
    explicit vector_t(const std::vector<T>& source) {
        append(source.data(), source.data() + source.size());
    }

    // Exact copy on the source's allocator: capacity() == size().
    vector_t(const vector_t& other) : m_allocator(other.m_allocator) {
        copy_construct_from(other.m_begin, other.size());
    }

    // Takes the storage; shares the allocator, which the source keeps too.
    vector_t(vector_t&& other) noexcept
        : m_begin(other.m_begin), m_end(other.m_end), m_end_of_storage(other.m_end_of_storage),
          m_allocator(other.m_allocator) {
        other.m_begin = other.m_end = other.m_end_of_storage = nullptr;
    }

    ~vector_t() {
        destroy_range(m_begin, m_end);
        m_end = m_begin;
        if (m_begin != nullptr) m_allocator.template deallocate<T>(m_begin, capacity());
        // The allocator member releases its reference (complement first) after this body.
    }

    // Copy and swap: afterwards the vector uses the source's allocator and has no slack. A
    // failing copy leaves this vector unchanged; self-assignment keeps the contents.
    vector_t& operator=(const vector_t& other) {
        vector_t copy(other);
        swap(copy);
        return *this;
    }

    // Destroys this vector's elements, then exchanges allocators and blocks with the source: the
    // source returns this vector's former (empty) block and allocator when it is destroyed.
    vector_t& operator=(vector_t&& other) noexcept {
        if (this == &other) return *this;
        destroy_range(m_begin, m_end);
        m_end = m_begin;
        swap(other);
        return *this;
    }

    // Exchanges blocks and allocator references; no count changes.
    void swap(vector_t& other) noexcept {
        m_allocator.swap(other.m_allocator);
        std::swap(m_begin, other.m_begin);
        std::swap(m_end, other.m_end);
        std::swap(m_end_of_storage, other.m_end_of_storage);
    }

    size_type size() const noexcept { return static_cast<size_type>(m_end - m_begin); }
    size_type capacity() const noexcept { return static_cast<size_type>(m_end_of_storage - m_begin); }
    // The largest count whose byte size fits in 64 bits.
    static constexpr size_type max_size() noexcept { return SIZE_MAX / sizeof(T); }
    bool empty() const noexcept { return m_begin == m_end; }

    T* data() noexcept { return m_begin; }
    const T* data() const noexcept { return m_begin; }
    T* begin() noexcept { return m_begin; }
    const T* begin() const noexcept { return m_begin; }
    T* end() noexcept { return m_end; }
    const T* end() const noexcept { return m_end; }

    // Not checked.
    T& operator[](size_type index) noexcept { return m_begin[index]; }
    const T& operator[](size_type index) const noexcept { return m_begin[index]; }

    const T& at(size_type index) const {
        if (index >= size()) throw out_of_range(zul::detail::kVectorAtText);
        return m_begin[index];
    }

    const Allocator& get_allocator() const noexcept { return m_allocator; }

    // Whether n more elements fit without growing.
    bool has_room(size_type n) const noexcept {
        if (n > max_size()) return false;
        return capacity() - size() >= n;
    }

    // Grows to exactly n when n exceeds the capacity; never shrinks.
    void reserve(size_type n) {
        if (n <= capacity()) return;
        if (n > max_size()) throw length_error(zul::detail::kVectorReserveText);
        StorageGuard g = allocate_storage(n);
        const size_type count = size();
        relocate(m_begin, m_end, g.begin);
        commit(g, count);
    }

    // Shrinking destroys the tail first to last and keeps the block; growing appends
    // value-initialised elements.
    void resize(size_type n) {
        const size_type count = size();
        if (n < count) {
            T* newEnd = m_begin + n;
            destroy_range(newEnd, m_end);
            m_end = newEnd;
        } else if (n > count) {
            append(n - count);
        }
    }

    // Adds n value-initialised elements at the end. The vector's allocator is not handed to them.
    void append(size_type n) {
        if (has_room(n)) {
            m_end = value_construct(m_end, n);
            return;
        }
        ZUL_ASSERT_SHARED(gates::SizeNow(), size() <= max_size(), "max_size() >= size_now");
        if (n > max_size() - size()) throw length_error(zul::detail::kVectorAppendText);
        grow_with(n, [&](T* destination) { value_construct(destination, n); });
    }

    // Adds copies of [first, last) at the end. The range may lie inside this vector: the copies
    // are made before any element moves.
    void append(const T* first, const T* last) {
        const size_type n = static_cast<size_type>(last - first);
        if (has_room(n)) {
            m_end = copy_construct(m_end, first, n);
            return;
        }
        if (n > max_size() - size()) throw length_error(zul::detail::kVectorAppendText);
        grow_with(n, [&](T* destination) { copy_construct(destination, first, n); });
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // Builds one element at the end from the arguments. When the vector grows, the new element is
    // built in the new block before the old ones move, so an argument may be one of its elements.
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (m_end != m_end_of_storage) {
            ::new (static_cast<void*>(m_end)) T(std::forward<Args>(args)...);
            ++m_end;
            return m_end[-1];
        }
        ZUL_ASSERT_SHARED(gates::SizeNow(), size() <= max_size(), "max_size() >= size_now");
        if (size() == max_size()) throw length_error(zul::detail::kVectorAppendText);
        grow_with(1, [&](T* destination) { ::new (static_cast<void*>(destination)) T(std::forward<Args>(args)...); });
        return m_end[-1];
    }

    // Puts the element before position (a place in [begin(), end()]) and returns its address; the
    // elements from position on follow it in their old order.
    T* insert(const T* position, T&& value) {
        const size_type index = static_cast<size_type>(position - m_begin);
        if (m_end != m_end_of_storage) {
            ::new (static_cast<void*>(m_end)) T(std::move(value));
            ++m_end;
            rotate_last_to(m_begin + index);
            return m_begin + index;
        }
        ZUL_ASSERT_SHARED(gates::SizeNow(), size() <= max_size(), "max_size() >= size_now");
        if (size() == max_size()) throw length_error(zul::detail::kVectorInsertText);
        const size_type count = size();
        StorageGuard g = allocate_storage(grow_capacity(1));
        T* const at = g.begin + index;
        ::new (static_cast<void*>(at)) T(std::move(value));
        T* const split = m_begin + index;
        relocate(split, m_end, at + 1);
        m_end = split;
        relocate(m_begin, split, g.begin);
        commit(g, count + 1);
        return at;
    }

    // Destroys the elements first to last; the block and the allocator stay.
    void clear() noexcept {
        destroy_range(m_begin, m_end);
        m_end = m_begin;
    }

    friend bool operator==(const vector_t& a, const vector_t& b) {
        if (a.size() != b.size()) return false;
        for (size_type i = 0; i < a.size(); ++i) {
            if (!(a.m_begin[i] == b.m_begin[i])) return false;
        }
        return true;
    }

    friend void swap(vector_t& a, vector_t& b) noexcept { a.swap(b); }

private:
    friend struct vector_layout;

    static constexpr bool kRaw = std::is_trivially_copyable_v<T>;
    using gates = vector_gates<T>;

    // A block just obtained for growth; returns it unless dismissed.
    struct StorageGuard {
        T* begin;
        T* end_of_storage;
        const Allocator* allocator;

        StorageGuard(T* b, T* e, const Allocator* a) noexcept : begin(b), end_of_storage(e), allocator(a) {}
        StorageGuard(const StorageGuard&) = delete;
        StorageGuard& operator=(const StorageGuard&) = delete;
        ~StorageGuard() {
            if (begin != nullptr) allocator->template deallocate<T>(begin, static_cast<size_type>(end_of_storage - begin));
        }
        void dismiss() noexcept { begin = nullptr; }
    };

    // Elements being built in a row into raw storage; destroys the completed ones, last first,
    // unless dismissed. Never touches the storage.
    struct RangeBackout {
        T* first;
        T* last;

        explicit RangeBackout(T* f) noexcept : first(f), last(f) {}
        RangeBackout(T* f, T* l) noexcept : first(f), last(l) {}
        RangeBackout(const RangeBackout&) = delete;
        RangeBackout& operator=(const RangeBackout&) = delete;
        ~RangeBackout() {
            if (first == nullptr) return;
            while (last != first) {
                --last;
                last->~T();
            }
        }
        void dismiss() noexcept { first = nullptr; }
    };

    // New capacity for n more elements that do not fit. Only reports; never throws.
    size_type grow_capacity(size_type n) const noexcept {
        const size_type count = size();
        ZUL_ASSERT_SHARED(gates::CountLimit(), n <= max_size(), "n <= max_size()");
        ZUL_ASSERT_SHARED(gates::SizeLimit(), count <= max_size() - n, "size() <= max_size() - n");
        ZUL_ASSERT_SHARED(gates::NoRoom(), count + n > capacity(), "size() + n > capacity()");
        size_type c;
        if (count < n) {
            c = count + n;
        } else {
            // Saturates instead of wrapping (only reachable for bytes, where 2 x size could exceed
            // 64 bits); the result is min(2 x size, max_size()) as for every other element type.
            c = count > max_size() / 2 ? max_size() : 2 * count;
        }
        return c > 4 ? c : 4;
    }

    // A fresh block of n elements; nothing is constructed in it.
    StorageGuard allocate_storage(size_type n) const {
        ZUL_ASSERT_SHARED(gates::StorageCount(), n != 0, "n != 0");
        void* p = m_allocator.allocate(n * sizeof(T), alignof(T));
        if (p == nullptr) throw bad_alloc();
        T* first = static_cast<T*>(p);
        return StorageGuard(first, first + n, &m_allocator);
    }

    // Moves [first, last) into raw storage at destination, then destroys the sources in order.
    static T* relocate(T* first, T* last, T* destination) noexcept {
        static_assert(std::is_nothrow_move_constructible_v<T>, "element moves must not fail");
        if (first == last) return destination;
        const size_type n = static_cast<size_type>(last - first);
        if constexpr (kRaw) {
            // Nothing to throw here: null pointers with a count mean broken invariants; the
            // report is made and the copy skipped.
            ZUL_VERIFY(destination != nullptr);
            ZUL_VERIFY(first != nullptr);
            if (destination != nullptr && first != nullptr) std::memcpy(static_cast<void*>(destination), first, n * sizeof(T));
        } else {
            T* out = destination;
            for (T* p = first; p != last; ++p, ++out) ::new (static_cast<void*>(out)) T(std::move(*p));
            destroy_range(first, last);
        }
        return destination + n;
    }

    // Destroys [first, last) first to last.
    static void destroy_range(T* first, T* last) noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (T* p = first; p != last; ++p) p->~T();
        } else {
            (void)first;
            (void)last;
        }
    }

    // n value-initialised elements at destination; returns their end. Default construction does
    // not fail, but a backout still covers the row.
    static T* value_construct(T* destination, size_type n) {
        if (n == 0) return destination;
        T* const last = destination + n;
        RangeBackout built(destination);
        for (; built.last != last; ++built.last) ::new (static_cast<void*>(built.last)) T();
        built.dismiss();
        return last;
    }

    // Copies of n elements from source at destination; returns their end. A failing copy destroys
    // the completed ones, last first, and passes on.
    static T* copy_construct(T* destination, const T* source, size_type n) {
        if (n == 0) return destination;
        if constexpr (kRaw) {
            zul::detail::VectorCopyBytes(destination, source, n * sizeof(T));
            return destination + n;
        } else {
            RangeBackout built(destination);
            for (size_type i = 0; i < n; ++i) {
                ::new (static_cast<void*>(built.last)) T(source[i]);
                ++built.last;
            }
            built.dismiss();
            return built.last;
        }
    }

    // Constructor body for copies: a block of exactly n elements (none for 0), filled in order.
    void copy_construct_from(const T* source, size_type n) {
        if (n > max_size()) throw length_error(zul::detail::kVectorConstructText);
        if (n == 0) return;
        StorageGuard g = allocate_storage(n);
        T* const last = copy_construct(g.begin, source, n);
        m_begin = g.begin;
        m_end = last;
        m_end_of_storage = g.end_of_storage;
        g.dismiss();
    }

    // Grows for n new elements that do not fit: the new ones are built first at their place in
    // the new block (build must construct exactly n there or throw having built none), then the
    // old ones move over, then the block is committed.
    template <class Build>
    void grow_with(size_type n, Build&& build) {
        const size_type count = size();
        StorageGuard g = allocate_storage(grow_capacity(n));
        T* const fresh = g.begin + count;
        build(fresh);
        RangeBackout added(fresh, fresh + n);
        relocate(m_begin, m_end, g.begin);
        added.dismiss();
        commit(g, count + n);
    }

    // Makes the guarded block the vector's, with count live elements; returns the old block.
    void commit(StorageGuard& g, size_type count) noexcept {
        T* const oldBegin = m_begin;
        const size_type oldCapacity = capacity();
        m_begin = g.begin;
        m_end = g.begin + count;
        m_end_of_storage = g.end_of_storage;
        g.dismiss();
        if (oldBegin != nullptr) m_allocator.template deallocate<T>(oldBegin, oldCapacity);
    }

    // Moves the last element to position; the elements from position on shift one place up, in
    // their order. Uses only moves and destruction, which cannot fail.
    void rotate_last_to(T* position) noexcept {
        T* const last = m_end - 1;
        if (position == last) return;
        if constexpr (kRaw) {
            alignas(T) unsigned char held[sizeof(T)];
            std::memcpy(held, static_cast<const void*>(last), sizeof(T));
            std::memmove(static_cast<void*>(position + 1), position, static_cast<size_type>(last - position) * sizeof(T));
            std::memcpy(static_cast<void*>(position), held, sizeof(T));
        } else {
            T held(std::move(*last));
            last->~T();
            for (T* p = last; p != position; --p) {
                ::new (static_cast<void*>(p)) T(std::move(p[-1]));
                p[-1].~T();
            }
            ::new (static_cast<void*>(position)) T(std::move(held));
        }
    }

    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_end_of_storage = nullptr;
    Allocator m_allocator;
};

// The layout crosses the module boundary: four pointers, in this order.
struct vector_layout {
    using bytes = vector_t<unsigned char>;
    static_assert(sizeof(bytes) == 32);
    static_assert(alignof(bytes) == 8);
    static_assert(std::is_standard_layout_v<bytes>);
    static_assert(offsetof(bytes, m_begin) == 0);
    static_assert(offsetof(bytes, m_end) == 8);
    static_assert(offsetof(bytes, m_end_of_storage) == 16);
    static_assert(offsetof(bytes, m_allocator) == 24);
    static_assert(sizeof(vector_t<std::uint32_t>) == 32);
};

}  // namespace zul::types

namespace zul {
using types::vector_t;
// Byte strings: hashes, SIDs, certificates, address octets.
using blob_t = types::vector_t<unsigned char>;
}  // namespace zul
