#pragma once
// The row kinds of the encryption converters that the shared kinds lack (rows and their runs:
// converters/common/field_rows.h): product times.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "converters/common/field_rows.h"
#include "converters/control/encryption_rules.h"
#include "product/tessel/storage_records.h"

namespace pex_settings_compatibility::encryption {

// A product time of the older framework and a compatible time, through the time conversion both
// ways. The product keeps it as a 64-bit number or, where the record places it off the alignment
// of one, as its eight bytes (little-endian, one leaf).
template <class CM, class PM>
struct ProductTimeRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<zul::datetime_t>>,
                  "a time row maps a compatible time");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint64_t> ||
                      std::is_same_v<field_rows_detail::ProductType<PM>, ::product::bytes_t<8>>,
                  "a product time is a 64-bit number or its eight bytes");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, zul::datetime_t::FromValue(ProductTimeToCompatible(Load(field))));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        auto& field = to.part.*product;
        Store(field, CompatibleTimeToProduct((in.*compat).value.value()));
        to.Flags(field, in.*compat);
    }

private:
    static std::uint64_t Load(const std::uint64_t& field) { return field; }
    static std::uint64_t Load(const ::product::bytes_t<8>& field) {
        std::uint64_t value = 0;
        std::memcpy(&value, field.data(), sizeof value);
        return value;
    }
    static void Store(std::uint64_t& field, std::uint64_t value) { field = value; }
    static void Store(::product::bytes_t<8>& field, std::uint64_t value) {
        std::memcpy(field.data(), &value, sizeof value);
    }
};
template <class CC, class CT, class PC, class PT>
ProductTimeRow(CT CC::*, PT PC::*) -> ProductTimeRow<CT CC::*, PT PC::*>;

}  // namespace pex_settings_compatibility::encryption
