#pragma once
// List rows: a product list of plain values and a compatible vector of them, copied in order both
// ways (numbers, bytes, texts). The apply builds the whole new list apart and then assigns it, so a
// failure to grow it, or a text the product cannot hold whole, leaves the stored list as it was.
// Same interface as the kinds of field_rows.h.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "bridge/tessel/records.h"
#include "converters/common/field_rows.h"
#include "converters/common/product_operations.h"
#include "converters/common/product_text.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

namespace list_rows_detail {

template <class T>
struct ProductList {
    static constexpr bool kIs = false;
};
template <class T>
struct ProductList<cVector<T>> {
    static constexpr bool kIs = true;
    using Element = T;
};

}  // namespace list_rows_detail

// A product list of plain numbers and a compatible vector of the same numbers, copied in order
// both ways. The apply builds the whole new list apart and then assigns it, so a failure to grow
// it leaves the stored list as it was; the list then takes the row's flags.
template <class CM, class PM>
struct NumberListRow {
    using Product = field_rows_detail::ProductType<PM>;
    static_assert(list_rows_detail::ProductList<Product>::kIs, "a number list row maps a product list");
    using Element = typename list_rows_detail::ProductList<Product>::Element;
    static_assert(std::is_integral_v<Element>, "a number list holds numbers");
    static_assert(
        std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<zul::types::vector_t<Element>>>,
        "a number list maps a compatible vector of the same numbers");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& list = from.part.*product;
        zul::types::vector_t<Element> values;
        values.reserve(list.size());
        for (const Element value : list) values.push_back(value);
        out.*compat = from.Flagged(list, std::move(values));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const auto& values = (in.*compat).value;
        Product built;
        ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(values.size())));
        for (const Element value : values) PushBack(built, value);
        auto& list = to.part.*product;
        AssignList(list, built);
        to.Flags(list, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
NumberListRow(CT CC::*, PT PC::*) -> NumberListRow<CT CC::*, PT PC::*>;

// A product list of strings and a compatible vector of 16-bit texts, in order both ways. The apply
// builds the whole new list apart, so a text the product cannot hold whole (refused naming the
// list member and the element's index), or a failure to grow the list, leaves the stored list as
// it was; the list then takes the row's flags.
template <class CM, class PM>
struct TextListRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type,
                                 PolicyValue<zul::types::vector_t<zul::string16_t>>>,
                  "a text list row maps a compatible vector of texts");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, cVector<cStringObj>>,
                  "a text list row maps a product list of strings");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& list = from.part.*product;
        zul::types::vector_t<zul::string16_t> texts;
        texts.reserve(list.size());
        for (const cStringObj& text : list) texts.push_back(ToString16(text));
        out.*compat = from.Flagged(list, std::move(texts));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const auto& texts = (in.*compat).value;
        cVector<cStringObj> built;
        ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(texts.size())));
        auto& list = to.part.*product;
        const TextField field(to.record, &list);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            cStringObj element;
            AssignText(element, texts[i], field.Element(i));
            PushBack(built, element);
        }
        AssignList(list, built);
        to.Flags(list, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
TextListRow(CT CC::*, PT PC::*) -> TextListRow<CT CC::*, PT PC::*>;

}  // namespace pex_settings_compatibility
