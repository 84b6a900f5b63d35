#pragma once
// The framework string: data, size, capacity, allocator and a 16-byte inline buffer (48 bytes,
// a layout shared with the host). Short text lives inline; longer text lives in a heap block of
// capacity + 1 units taken from the string's own allocator and always returned to it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include "zul/allocator.h"
#include "zul/checks.h"
#include "zul/std_exceptions.h"
#include "zul/types/range.h"

namespace zul {

template <class T>
struct char_traits {
    using char_type = T;
    static std::size_t length(const T* p) noexcept { return detail::UnitLength(p); }
    static void copy(T* dst, const T* src, std::size_t n) noexcept {
        if (n != 0) std::memcpy(dst, src, n * sizeof(T));
    }
    // Overlap-safe.
    static void move(T* dst, const T* src, std::size_t n) noexcept {
        if (n != 0) std::memmove(dst, src, n * sizeof(T));
    }
    static void assign(T* dst, std::size_t n, T unit) noexcept {
        for (std::size_t i = 0; i < n; ++i) dst[i] = unit;
    }
};

namespace detail {
// One place per check for every instance of the string.
ZUL_SHARED_GATE(StringAppendSourceGate)  // "(first != nullptr) || (n == 0)" of append
ZUL_SHARED_GATE(StringAssignSourceGate)  // the same text, assign's own place
ZUL_SHARED_GATE(StringInsertSourceGate)  // the same text, insert's own place
ZUL_SHARED_GATE(StringReserveGate)       // "to_add <= max_size() - size_now"
}  // namespace detail

namespace types {

// A heap block whose release is put off until the caller is done with it, so that text taken
// from the string itself stays readable across a growth. Returned through its own allocator.
template <class T>
class deferred_block_t {
public:
    deferred_block_t() noexcept = default;
    deferred_block_t(const deferred_block_t&) = delete;
    deferred_block_t& operator=(const deferred_block_t&) = delete;
    ~deferred_block_t() { release(); }

    // Takes a block of count units; a block held before is returned first.
    void hand_over(T* block, const abi_v1_allocator& allocator, std::size_t count) noexcept {
        release();
        m_block = block;
        m_allocator = allocator;
        m_count = count;
    }

    void release() noexcept {
        if (m_block == nullptr) return;
        m_allocator.deallocate(m_block, m_count);
        m_block = nullptr;
        m_count = 0;
    }

    T* block() const noexcept { return m_block; }
    std::size_t count() const noexcept { return m_count; }

private:
    T* m_block = nullptr;
    abi_v1_allocator m_allocator;
    std::size_t m_count = 0;
};

template <class T, class Traits = zul::char_traits<T>, class Allocator = zul::abi_v1_allocator>
class basic_string_t {
    static_assert(std::is_same_v<Allocator, abi_v1_allocator>, "the string's layout holds an allocator reference");
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);

public:
    using value_type = T;
    using traits_type = Traits;
    using allocator_type = Allocator;
    using size_type = std::size_t;
    using deferred_block = deferred_block_t<T>;

    static constexpr size_type inline_capacity = 16 / sizeof(T) - 1;
    static constexpr size_type max_size() noexcept { return SIZE_MAX / sizeof(T) - 1; }

    // Empty, on the inline buffer.
    basic_string_t() noexcept { set_inline_empty(); }
    explicit basic_string_t(const allocator_type& allocator) noexcept : m_allocator(allocator) { set_inline_empty(); }

    // The units of p up to its terminator; a null p is reported and gives an empty string.
    basic_string_t(const T* p, const allocator_type& allocator = allocator_type()) : m_allocator(allocator) {
        set_inline_empty();
        ZUL_ASSERT_SHARED(detail::StringPointerGate(), p != nullptr, "p != nullptr");
        if (p != nullptr) append(p, Traits::length(p));
    }

    // The units [first, last).
    basic_string_t(const T* first, const T* last, const allocator_type& allocator = allocator_type())
        : m_allocator(allocator) {
        set_inline_empty();
        const size_type n = static_cast<size_type>(last - first);
        reserve_extra(nullptr, n);
        Traits::copy(m_data, first, n);
        m_size = n;
        m_data[m_size] = T();
    }

    // Empty with room for at least capacity units: inline up to the inline capacity, otherwise
    // a heap block of exactly capacity + 1 units.
    basic_string_t(const allocator_type& allocator, size_type capacity) : m_allocator(allocator) {
        set_inline_empty();
        if (capacity <= inline_capacity) return;
        if (capacity > max_size()) throw length_error("zul::basic_string_t constructor");
        m_data = m_allocator.template allocate_n<T>(capacity + 1);
        m_capacity = capacity;
        m_data[0] = T();
    }

    // Size n; the caller fills the n units (the terminator after them is written).
    basic_string_t(size_type n, const allocator_type& allocator) : m_allocator(allocator) {
        set_inline_empty();
        if (n > max_size()) throw length_error("zul::basic_string_t fill constructor");
        if (n > inline_capacity) {
            m_data = m_allocator.template allocate_n<T>(n + 1);
            m_capacity = n;
        }
        m_size = n;
        m_data[m_size] = T();
    }

    // Shares the source's allocator.
    basic_string_t(const basic_string_t& other) : m_allocator(other.m_allocator) {
        set_inline_empty();
        append(other.m_data, other.m_size);
    }

    // Shares the source's allocator and takes its storage; the source is left empty and inline.
    basic_string_t(basic_string_t&& other) noexcept : m_allocator(other.m_allocator) {
        set_inline_empty();
        move_storage_from(other);
    }

    ~basic_string_t() { free_heap_block(); }

    basic_string_t& operator=(const basic_string_t& other) {
        if (this == &other) return *this;
        if (!(m_allocator == other.m_allocator)) {
            // The copy holds the source's allocator; after the exchange it holds the old storage
            // and the old allocator and returns them when it goes.
            basic_string_t copy(other);
            swap_storage(copy);
        } else {
            assign(other.m_data, other.m_size);
        }
        return *this;
    }

    // Takes the source's allocator (the source keeps a reference of its own) and its storage.
    basic_string_t& operator=(basic_string_t&& other) noexcept {
        if (this == &other) return *this;
        free_heap_block();
        set_inline_empty();
        m_allocator = other.m_allocator;
        move_storage_from(other);
        return *this;
    }

    const T* data() const noexcept { return m_data; }
    T* data() noexcept { return m_data; }
    const T* c_str() const noexcept { return m_data; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }
    size_type size() const noexcept { return m_size; }
    size_type length() const noexcept { return m_size; }
    size_type capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    const allocator_type& get_allocator() const noexcept { return m_allocator; }

    // Appends n units from first, which may lie inside this string.
    void append(const T* first, size_type n) {
        if (first == nullptr && n > 0) {
            ZUL_ASSERT_SHARED(detail::StringAppendSourceGate(), false, "(first != nullptr) || (n == 0)");
            return;  // nothing to read from
        }
        if (n == 0) return;
        deferred_block deferred;  // keeps first readable should it point into the old block
        reserve_extra(&deferred, n);
        Traits::move(m_data + m_size, first, n);
        m_size += n;
        m_data[m_size] = T();
    }

    // Appends the other string's units from pos to its end.
    void append(const basic_string_t& other, size_type pos = 0) {
        if (pos > other.m_size) throw out_of_range("zul::basic_string_t::append()");
        append(other.m_data + pos, other.m_size - pos);
    }

    // Replaces the text by n units from first; the block is reused when it is large enough.
    void assign(const T* first, size_type n) {
        if (first == nullptr && n > 0) {
            ZUL_ASSERT_SHARED(detail::StringAssignSourceGate(), false, "(first != nullptr) || (n == 0)");
            return;  // nothing to read from
        }
        deferred_block deferred;  // the old block outlives the copy, whatever first points at
        if (n > m_capacity) {
            if (n - m_size > max_size() - m_size) throw length_error("zul::basic_string_t::resize_extra_at");
            const size_type capacity = grown_capacity(n);
            T* block = m_allocator.template allocate_n<T>(capacity + 1);
            block[n] = T();
            hand_over_block(&deferred);
            m_data = block;
            m_capacity = capacity;
        }
        Traits::move(m_data, first, n);
        m_size = n;
        m_data[m_size] = T();
    }

    // Inserts n units from s at pos; s may lie inside this string.
    void insert(size_type pos, const T* s, size_type n) {
        if (n > max_size() || m_size > max_size() - n) throw length_error("zul::basic_string_t::insert");
        if (n == 0) return;
        if (s == nullptr) {
            ZUL_ASSERT_SHARED(detail::StringInsertSourceGate(), false, "(first != nullptr) || (n == 0)");
            return;
        }
        if (pos > m_size) throw out_of_range("zul::basic_string_t::insert");
        deferred_block deferred;
        const std::less<const T*> before;
        const bool outside = !before(m_data, s + n) || !before(s, m_data + m_size);
        if (outside) {
            resize_extra_at(&deferred, n, pos);
            Traits::move(m_data + pos, s, n);
        } else {
            // The units move when the gap opens: take them aside first.
            basic_string_t copy(m_allocator, n);
            Traits::copy(copy.m_data, s, n);
            copy.m_size = n;
            copy.m_data[n] = T();
            resize_extra_at(&deferred, n, pos);
            Traits::copy(m_data + pos, copy.m_data, n);
        }
    }

    // Makes room for n more units. The size is unchanged; the caller writes the units after it
    // and the terminator. The old heap block goes to deferred when one is given.
    void reserve_extra(deferred_block* deferred, size_type n) {
        if (n <= m_capacity - m_size) return;
        const size_type size_now = m_size;
        if (n > max_size() - size_now) {
            ZUL_ASSERT_SHARED(detail::StringReserveGate(), false, "to_add <= max_size() - size_now");
            throw length_error("zul::basic_string_t::reserve_extra()");
        }
        const size_type capacity = grown_capacity(size_now + n);
        T* block = m_allocator.template allocate_n<T>(capacity + 1);
        Traits::copy(block, m_data, size_now);
        block[size_now] = T();  // keeps the string terminated until the caller writes
        hand_over_block(deferred);
        m_data = block;
        m_capacity = capacity;
    }

    // Opens a gap of n units at pos; the units from pos move up by n and the caller fills the
    // gap. Size and terminator are updated.
    void resize_extra_at(deferred_block* deferred, size_type n, size_type pos) {
        if (pos > m_size) throw out_of_range("zul::basic_string_t::resize_extra_at");
        if (n <= m_capacity - m_size) {
            Traits::move(m_data + pos + n, m_data + pos, m_size - pos);
            m_size += n;
            m_data[m_size] = T();
            return;
        }
        if (n > max_size() - m_size) throw length_error("zul::basic_string_t::resize_extra_at");
        const size_type capacity = grown_capacity(m_size + n);
        T* block = m_allocator.template allocate_n<T>(capacity + 1);
        Traits::copy(block, m_data, pos);
        Traits::copy(block + pos + n, m_data + pos, m_size - pos);
        block[m_size + n] = T();
        hand_over_block(deferred);
        m_data = block;
        m_size += n;
        m_capacity = capacity;
    }

    // Three-way comparison (-1, 0, 1) of unsigned units, the shorter prefix first.
    int compare(const basic_string_t& other) const noexcept {
        auto& gate = detail::CompareConsistencyGate<T>();
        const bool mine = m_size == 0 || m_data;
        const bool theirs = other.m_size == 0 || other.m_data;
        ZUL_ASSERT_SHARED(gate, mine, "m_size == 0 || m_data");
        ZUL_ASSERT_SHARED(gate, theirs, "m_size == 0 || m_data");
        return detail::CompareUnits(m_data, mine ? m_size : 0, other.m_data, theirs ? other.m_size : 0);
    }

    // Against a zero-ended text (null is reported and read as empty).
    int compare(const T* text) const noexcept {
        return range_t<const T*>(m_data, m_size).compare(range_t<const T*>(text));
    }

    // Layout shared with the host: checked below for every instance.
    static constexpr bool has_fixed_layout() noexcept {
        return offsetof(basic_string_t, m_data) == 0 && offsetof(basic_string_t, m_size) == 8 &&
               offsetof(basic_string_t, m_capacity) == 16 && offsetof(basic_string_t, m_allocator) == 24 &&
               offsetof(basic_string_t, m_inline) == 32 && sizeof(basic_string_t) == 48;
    }

private:
    T* inline_buffer() noexcept { return m_inline; }
    const T* inline_buffer() const noexcept { return m_inline; }
    bool on_heap() const noexcept { return m_data != m_inline; }

    void set_inline_empty() noexcept {
        m_data = m_inline;
        m_size = 0;
        m_capacity = inline_capacity;
        m_inline[0] = T();
    }

    // Growth at least doubles, and gives exactly what is asked when that is more.
    size_type grown_capacity(size_type wanted) const noexcept {
        const size_type doubled = m_capacity > max_size() / 2 ? max_size() : 2 * m_capacity;
        return doubled > wanted ? doubled : wanted;
    }

    // The current heap block goes to deferred, or back to the allocator when none is given.
    // The inline buffer is never handed on.
    void hand_over_block(deferred_block* deferred) noexcept {
        if (!on_heap()) return;
        if (deferred != nullptr)
            deferred->hand_over(m_data, m_allocator, m_capacity + 1);
        else
            m_allocator.deallocate(m_data, m_capacity + 1);
    }

    void free_heap_block() noexcept {
        if (m_capacity != 0 && on_heap()) m_allocator.deallocate(m_data, m_capacity + 1);
    }

    // Takes the other's heap block, or copies its inline units; the other is left empty.
    void move_storage_from(basic_string_t& other) noexcept {
        if (other.on_heap()) {
            m_data = other.m_data;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
        } else {
            ZUL_VERIFY(other.m_size <= inline_capacity);
            const size_type n = other.m_size <= inline_capacity ? other.m_size : inline_capacity;
            m_data = m_inline;
            m_capacity = inline_capacity;
            Traits::copy(m_inline, other.m_inline, n);
            m_size = n;
            m_inline[n] = T();
        }
        other.set_inline_empty();
    }

    // Exchanges allocators and storage; inline contents change places so that each side's data
    // keeps pointing at its own inline buffer.
    void swap_storage(basic_string_t& other) noexcept {
        const bool mine_inline = !on_heap();
        const bool theirs_inline = !other.on_heap();
        m_allocator.swap(other.m_allocator);
        for (size_type i = 0; i <= inline_capacity; ++i) {
            const T unit = m_inline[i];
            m_inline[i] = other.m_inline[i];
            other.m_inline[i] = unit;
        }
        T* const my_data = m_data;
        m_data = theirs_inline ? m_inline : other.m_data;
        other.m_data = mine_inline ? other.m_inline : my_data;
        const size_type size = m_size;
        m_size = other.m_size;
        other.m_size = size;
        const size_type capacity = m_capacity;
        m_capacity = other.m_capacity;
        other.m_capacity = capacity;
    }

    T* m_data;
    size_type m_size;
    size_type m_capacity;
    allocator_type m_allocator;
    T m_inline[16 / sizeof(T)];
};

static_assert(sizeof(std::size_t) == 8, "sizes are 64-bit on every platform the layout is shared with");
static_assert(basic_string_t<char>::has_fixed_layout());
static_assert(basic_string_t<char16_t>::has_fixed_layout());
static_assert(basic_string_t<char32_t>::has_fixed_layout());
static_assert(basic_string_t<char>::inline_capacity == 15 && basic_string_t<char16_t>::inline_capacity == 7 &&
              basic_string_t<char32_t>::inline_capacity == 3);
static_assert(basic_string_t<char>::max_size() == SIZE_MAX - 1);
static_assert(basic_string_t<char16_t>::max_size() == (std::size_t{1} << 63) - 2);
static_assert(basic_string_t<char32_t>::max_size() == (std::size_t{1} << 62) - 2);

}  // namespace types

using string8_t = types::basic_string_t<char>;
using string16_t = types::basic_string_t<char16_t>;
using string32_t = types::basic_string_t<char32_t>;

}  // namespace zul
