#pragma once
// Row kinds that only the task converters need, beside the shared ones of field_rows.h and with
// the same interface: a switch the product keeps inverted, and a source and target for a kind
// whose fields carry no flags on either side (the IOC scan task).
//
//   constexpr FieldRows kRows{
//       InvertedSwitchRow{&Settings::installOnlyApprovedUpdates, &Record::m_installAll},
//   };
#include <cstdint>
#include <type_traits>
#include <utility>

#include "converters/common/field_rows.h"
#include "converters/common/product_words.h"

namespace pex_settings_compatibility {

// A compatible switch whose product word holds the opposite: the switch is on when the word is 0,
// and is written as 0 when on, 1 when off.
template <class CM, class PM>
struct InvertedSwitchRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "an inverted switch row maps a compatible boolean");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint32_t>,
                  "an inverted switch is stored in a product word");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, static_cast<bool_t>(field == 0));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const bool on = static_cast<bool>((in.*compat).value);
        to.Write(to.part.*product, ToWord(!on), in.*compat);
    }
};

// Rows over a record whose flags the kind neither reads nor writes: every value reads with both
// flags false, and a write stores the value alone.
template <class R>
struct UnflaggedSource {
    const cTmProfileData* data;
    const R& record;
    const R& part;

    template <class F, class T>
    PolicyValue<T> Flagged(const F&, T value) const {
        return PolicyValue<T>{std::move(value), false, false};
    }
};
template <class R>
struct UnflaggedTarget {
    cTmProfileData* data;
    R& record;
    R& part;

    template <class F, class V, class T>
    void Write(F& field, const V& value, const PolicyValue<T>&) {
        field = static_cast<F>(value);
    }
    template <class F, class T>
    void Flags(const F&, const PolicyValue<T>&) {}
};
template <class R>
UnflaggedSource<R> UnflaggedRecordFields(const R& record) {
    return {nullptr, record, record};
}
template <class R>
UnflaggedTarget<R> UnflaggedRecordFieldsToWrite(R& record) {
    return {nullptr, record, record};
}

template <class CC, class CT, class PC, class PT>
InvertedSwitchRow(CT CC::*, PT PC::*) -> InvertedSwitchRow<CT CC::*, PT PC::*>;

}  // namespace pex_settings_compatibility
