#pragma once
// The 24-byte small string of the framework's diagnostics. Inline, the text fills the object and
// its last unit holds (inline capacity - size), so a full text ends on the zero that is also its
// terminator. On the heap, the words are {data, size, capacity including terminator / 2 with
// bit 63 set}; the top bit of byte 23 tells the two forms apart. Blocks come straight from the
// process heap: the type holds no allocator.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zul/allocator.h"
#include "zul/checks.h"
#include "zul/std_exceptions.h"

namespace zul::detail {

// One place per check for both unit widths.
ZUL_SHARED_GATE(SsoGrowthLimitGate)  // "n <= max_size() - capacity"
ZUL_SHARED_GATE(SsoMinCapacityGate)  // "min_capacity() < n"
ZUL_SHARED_GATE(SsoMaxSizeGate)      // "n <= max_size()"
ZUL_SHARED_GATE(SsoCapacityGate)     // "n < capacity_including_null_char"
ZUL_SHARED_GATE(SsoDataGate)         // "data != nullptr"
ZUL_SHARED_GATE(SsoStoreSizeGate)    // "size < capacity_including_null_char"
ZUL_SHARED_GATE(SsoPointerGate)      // "ptr != nullptr"
ZUL_SHARED_GATE(SsoAlignmentGate)    // "zul::math::is_aligned(capacity_including_null_char, heap_capacity_alignment)"
ZUL_SHARED_GATE(SsoHeapSizeGate)     // "n <= capacity_without_null_char()"

template <class T>
class sso_string_t {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, char16_t>);
    static_assert(std::endian::native == std::endian::little, "the form bit is the top bit of byte 23");

public:
    using value_type = T;
    using size_type = std::size_t;

    static constexpr size_type min_capacity = 24 / sizeof(T) - 1;  // 23 or 11
    static constexpr size_type heap_capacity_alignment = 2;
    static constexpr size_type max_size() noexcept { return SIZE_MAX / sizeof(T) - 2; }

    sso_string_t() noexcept { set_inline_empty(); }

    sso_string_t(const sso_string_t& other) : sso_string_t() { append(other.data(), other.size()); }

    sso_string_t(sso_string_t&& other) noexcept {
        std::memcpy(m_raw, other.m_raw, sizeof(m_raw));
        other.set_inline_empty();
    }

    sso_string_t& operator=(const sso_string_t& other) {
        if (this != &other) {
            sso_string_t copy(other);
            *this = static_cast<sso_string_t&&>(copy);
        }
        return *this;
    }

    sso_string_t& operator=(sso_string_t&& other) noexcept {
        if (this != &other) {
            free_heap_block();
            std::memcpy(m_raw, other.m_raw, sizeof(m_raw));
            other.set_inline_empty();
        }
        return *this;
    }

    ~sso_string_t() { free_heap_block(); }

    bool is_inline() const noexcept { return (m_raw[23] & 0x80u) == 0; }

    const T* data() const noexcept { return is_inline() ? inline_units() : heap_data(); }
    T* data() noexcept { return is_inline() ? inline_units() : heap_data(); }
    const T* c_str() const noexcept { return data(); }

    size_type size() const noexcept {
        if (!is_inline()) return word(1);
        // The last unit holds the room left; no operation stores more than the inline capacity
        // there, and a value that says otherwise is read as an empty text rather than as a size
        // that would reach outside the object.
        const auto room = static_cast<size_type>(inline_units()[min_capacity]);
        return room <= min_capacity ? min_capacity - room : 0;
    }
    bool empty() const noexcept { return size() == 0; }

    // Units that fit, the terminator not counted.
    size_type capacity() const noexcept { return is_inline() ? min_capacity : 2 * (word(2) & ~kHeapBit) - 1; }

    // Appends n units from src, which may lie inside this string.
    void append(const T* src, size_type n) {
        if (n == 0) return;
        if (src == nullptr) {
            ZUL_VERIFY(false);
            return;  // nothing to read from
        }
        const size_type size_now = size();
        if (n <= capacity() - size_now) {
            std::memmove(data() + size_now, src, n * sizeof(T));
            set_size(size_now + n);
            return;
        }
        grow_insert(size_now, src, n, T());
    }

    // Sets the size to n; new units get the fill unit.
    void resize(size_type n, T fill) {
        const size_type size_now = size();
        if (n <= capacity()) {
            T* units = data();
            for (size_type i = size_now; i < n; ++i) units[i] = fill;
            set_size(n);
            return;
        }
        grow_insert(size_now, nullptr, n - size_now, fill);
    }

    // Sets the size to n (at most the capacity) and writes the terminator.
    void set_size(size_type n) noexcept {
        if (is_inline()) {
            if (n > min_capacity) {
                ZUL_VERIFY(false);
                return;  // beyond the inline buffer
            }
            T* units = inline_units();
            units[n] = T();
            units[min_capacity] = static_cast<T>(min_capacity - n);
            return;
        }
        if (n > capacity()) {
            ZUL_ASSERT_SHARED(SsoHeapSizeGate(), false, "n <= capacity_without_null_char()");
            return;  // beyond the block
        }
        set_word(1, n);
        heap_data()[n] = T();
    }

    // Capacity including the terminator of the block that growth by n more units from a
    // capacity c gets: the candidate rounded up past its terminator to an even count.
    static size_type grown_capacity_including_null(size_type c, size_type n) {
        if (n > max_size() - c) {
            ZUL_ASSERT_SHARED(SsoGrowthLimitGate(), false, "n <= max_size() - capacity");
            throw bad_alloc();
        }
        const size_type candidate = (n >= c || c > max_size() / 2) ? c + n : 2 * c;
        if (candidate <= min_capacity)
            ZUL_ASSERT_SHARED(SsoMinCapacityGate(), false, "min_capacity() < n");
        else if (candidate >= max_size() + 1)
            ZUL_ASSERT_SHARED(SsoMaxSizeGate(), false, "n <= max_size()");
        const size_type including = (candidate + 2) & ~size_type{1};
        ZUL_ASSERT_SHARED(SsoCapacityGate(), including > candidate, "n < capacity_including_null_char");
        return including;
    }

private:
    static constexpr std::uint64_t kHeapBit = std::uint64_t{1} << 63;

    T* inline_units() noexcept { return reinterpret_cast<T*>(m_raw); }
    const T* inline_units() const noexcept { return reinterpret_cast<const T*>(m_raw); }

    std::uint64_t word(int i) const noexcept {
        std::uint64_t w;
        std::memcpy(&w, m_raw + 8 * i, 8);
        return w;
    }
    void set_word(int i, std::uint64_t w) noexcept { std::memcpy(m_raw + 8 * i, &w, 8); }
    T* heap_data() const noexcept { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(word(0))); }

    void set_inline_empty() noexcept {
        std::memset(m_raw, 0, sizeof(m_raw));
        inline_units()[min_capacity] = static_cast<T>(min_capacity);
    }

    void free_heap_block() noexcept {
        if (is_inline()) return;
        HeapDeallocate(heap_data(), (capacity() + 1) * sizeof(T), alignof(T));
        set_inline_empty();
    }

    // Inserts n units at pos (from src, or n fill units when src is null) into a new block.
    void grow_insert(size_type pos, const T* src, size_type n, T fill) {
        const size_type size_now = size();
        const size_type including = grown_capacity_including_null(capacity(), n);
        ZUL_ASSERT_SHARED(AllocateCountGate(), including != 0, "n != 0");
        T* block = static_cast<T*>(HeapAllocate(including * sizeof(T), alignof(T)));
        if (block == nullptr) throw bad_alloc();
        const T* old = data();
        std::memcpy(block, old, pos * sizeof(T));
        if (src != nullptr)
            std::memcpy(block + pos, src, n * sizeof(T));
        else
            for (size_type i = 0; i < n; ++i) block[pos + i] = fill;
        std::memcpy(block + pos + n, old + pos, (size_now - pos) * sizeof(T));
        free_heap_block();
        store_heap_block(block, size_now + n, including);
    }

    void store_heap_block(T* block, size_type n, size_type including) noexcept {
        ZUL_ASSERT_SHARED(SsoDataGate(), block != nullptr, "data != nullptr");
        ZUL_ASSERT_SHARED(SsoStoreSizeGate(), n < including, "size < capacity_including_null_char");
        ZUL_ASSERT_SHARED(SsoPointerGate(), block != nullptr, "ptr != nullptr");
        ZUL_ASSERT_SHARED(SsoAlignmentGate(), math::is_aligned(including, heap_capacity_alignment),
                          "zul::math::is_aligned(capacity_including_null_char, heap_capacity_alignment)");
        set_word(0, reinterpret_cast<std::uintptr_t>(block));
        set_word(2, (including / 2) | kHeapBit);
        set_size(n);
    }

    alignas(8) unsigned char m_raw[24];
};

static_assert(sizeof(sso_string_t<char>) == 24);
static_assert(sizeof(sso_string_t<char16_t>) == 24);
static_assert(sso_string_t<char>::max_size() == SIZE_MAX - 2);
static_assert(sso_string_t<char16_t>::max_size() == (std::size_t{1} << 63) - 3);

}  // namespace zul::detail
