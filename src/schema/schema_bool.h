#pragma once
// The schema's boolean: one byte that keeps what it was given. Product switches of one byte are
// copied as stored in both directions, so a stored 2 reads as the byte 2 and an unchanged apply
// writes 2 again; a C++ bool would turn it into 1 on the way. As a value it behaves as a bool
// (any byte but 0 is true), and a bool stores 1 or 0, so code that only sets and tests it never
// sees the difference. Descriptors, JSON and traces show it as a bool (type 38, true/false).
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pex_settings_compatibility {

class bool_t {
public:
    constexpr bool_t() noexcept = default;
    // Implicit both ways on purpose: a bool_t stands wherever the schema's code used a bool.
    constexpr bool_t(bool value) noexcept : m_byte(value ? 1 : 0) {}
    constexpr operator bool() const noexcept { return m_byte != 0; }

    // The byte exactly as given, for product switches that are copied as stored.
    static constexpr bool_t FromByte(std::uint8_t byte) noexcept {
        bool_t out;
        out.m_byte = byte;
        return out;
    }
    // The stored byte: 0 or 1 when set from a bool, any value when set with FromByte.
    constexpr std::uint8_t Byte() const noexcept { return m_byte; }

    // Hashes as the bool it stands for (found by argument lookup, as boost::hash_combine does).
    friend constexpr std::size_t hash_value(bool_t value) noexcept { return value.m_byte != 0 ? 1u : 0u; }

private:
    std::uint8_t m_byte = 0;
};

static_assert(sizeof(bool_t) == 1 && alignof(bool_t) == 1);
static_assert(std::is_trivially_copyable_v<bool_t> && std::is_standard_layout_v<bool_t>);

// The schema's type for a value of type T: bool_t for a bool, T itself otherwise. Helpers that
// build a PolicyValue from a deduced value type use it, so a bool test gives a PolicyValue<bool_t>.
template <class T>
using SchemaValueOf = std::conditional_t<std::is_same_v<T, bool>, bool_t, T>;

}  // namespace pex_settings_compatibility
