#pragma once
// The row kinds of the encryption converters that the shared kinds lack (rows and their runs:
// converters/common/field_rows.h): product times, and the rows of a record embedded as one leaf.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "bridge/ts_zul_conversion.h"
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

// The rows of a product record embedded without bitmaps of its own: to its holder it is one
// leaf. Every row reads the flags of that whole leaf; the apply writes the values alone, then
// gives the leaf the flags of one compatible member (flagsFrom) of the structure the rows map.
template <class PM, class Rows, class FM>
struct EmbeddedLeafRows {
    static_assert(std::is_class_v<field_rows_detail::ProductType<PM>>, "an embedded leaf is a product record");
    static_assert(field_rows_detail::kIsPolicyValue<FM>, "the leaf's flags come from a compatible PolicyValue");
    PM member;
    Rows rows;
    FM flagsFrom;

    template <class R, class P>
    struct LeafSource {
        const cTmProfileData* data;
        const R& record;
        const P& part;

        template <class F, class T>
        PolicyValue<T> Flagged(const F&, T value) const {
            return PolicyValue<T>{std::move(value), ts_zul::IsFieldMandatory(record.object(), &part),
                                  ts_zul::IsFieldLocked(record.object(), &part)};
        }
    };
    template <class R, class P>
    struct LeafValues {
        cTmProfileData* data;
        R& record;
        P& part;

        template <class F, class V, class T>
        void Write(F& field, const V& value, const PolicyValue<T>&) {
            field = static_cast<F>(value);
        }
        template <class F, class T>
        void Flags(const F&, const PolicyValue<T>&) {}
    };

    template <class S, class C>
    void Read(const S& from, C& out) const {
        using R = std::remove_cvref_t<decltype(from.record)>;
        using P = std::remove_cvref_t<decltype(from.part.*member)>;
        ReadRows(rows, LeafSource<R, P>{from.data, from.record, from.part.*member}, out);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        using R = std::remove_cvref_t<decltype(to.record)>;
        using P = std::remove_cvref_t<decltype(to.part.*member)>;
        auto& part = to.part.*member;
        ApplyRows(rows, in, LeafValues<R, P>{to.data, to.record, part});
        to.Flags(part, in.*flagsFrom);
    }
};
template <class PC, class PT, class... Rows, class CC, class CT>
EmbeddedLeafRows(PT PC::*, FieldRows<Rows...>, CT CC::*) -> EmbeddedLeafRows<PT PC::*, FieldRows<Rows...>, CT CC::*>;

}  // namespace pex_settings_compatibility::encryption
