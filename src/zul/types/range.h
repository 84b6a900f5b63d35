#pragma once
// A view of existing units: a pointer and a count. Never owns what it points at.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zul/checks.h"

namespace zul::detail {

// "p != nullptr": one place for every string and range built from a C string.
ZUL_SHARED_GATE(StringPointerGate)
// "m_size == 0 || m_data" where a range is built or read.
ZUL_SHARED_GATE(RangeConsistencyGate)

// "m_size == 0 || m_data" of the comparisons: one place per unit width, so the 8-bit string and
// the 8-bit range forms share one gate and the 16-bit form has its own.
template <class Unit>
inline ReportGate& CompareConsistencyGate() {
    static ReportGate gate;
    return gate;
}

template <class Unit>
inline std::size_t UnitLength(const Unit* p) noexcept {
    std::size_t n = 0;
    while (p[n] != Unit()) ++n;
    return n;
}

// Three-way comparison of unsigned units, the shorter prefix first.
template <class Unit>
inline int CompareUnits(const Unit* a, std::size_t an, const Unit* b, std::size_t bn) noexcept {
    using U = std::make_unsigned_t<Unit>;
    for (std::size_t i = 0;; ++i) {
        if (i == an) return i < bn ? -1 : 0;
        if (i == bn) return 1;
        const U x = static_cast<U>(a[i]);
        const U y = static_cast<U>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
}

}  // namespace zul::detail

namespace zul::types {

template <class P>
class range_t {
    static_assert(std::is_pointer_v<P>, "a range is a view over units reached by a pointer");

public:
    using pointer = P;
    using unit_type = std::remove_cv_t<std::remove_pointer_t<P>>;

    constexpr range_t() noexcept = default;

    // A size without data cannot be read: it is reported and the range is left empty.
    range_t(P data, std::uint64_t size) noexcept : m_data(data), m_size(size) {
        if (!(m_size == 0 || m_data)) {
            ZUL_ASSERT_SHARED(detail::RangeConsistencyGate(), false, "m_size == 0 || m_data");
            m_size = 0;
        }
    }

    // The units up to the terminator; a null pointer is reported and gives an empty range.
    explicit range_t(P text) noexcept : m_data(text) {
        ZUL_ASSERT_SHARED(detail::StringPointerGate(), text != nullptr, "p != nullptr");
        m_size = text ? detail::UnitLength(text) : 0;
        ZUL_ASSERT_SHARED(detail::RangeConsistencyGate(), m_size == 0 || m_data, "m_size == 0 || m_data");
    }

    P data() const noexcept { return m_data; }
    std::uint64_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    P begin() const noexcept { return m_data; }
    P end() const noexcept { return m_data + m_size; }

    // Unit-wise three-way comparison (-1, 0, 1) of unsigned units.
    int compare(const range_t& other) const noexcept {
        auto& gate = detail::CompareConsistencyGate<unit_type>();
        const bool mine = m_size == 0 || m_data;
        const bool theirs = other.m_size == 0 || other.m_data;
        ZUL_ASSERT_SHARED(gate, mine, "m_size == 0 || m_data");
        ZUL_ASSERT_SHARED(gate, theirs, "m_size == 0 || m_data");
        // A side without data is read as empty rather than dereferenced.
        return detail::CompareUnits(m_data, mine ? m_size : 0, other.m_data, theirs ? other.m_size : 0);
    }

private:
    P m_data = nullptr;
    std::uint64_t m_size = 0;
};

static_assert(sizeof(range_t<const char*>) == 16);
static_assert(sizeof(range_t<unsigned char*>) == 16);

}  // namespace zul::types
