#pragma once
// Row kinds of the detection family beside the shared ones of converters/common/field_rows.h:
// the connector and telemetry records keep one time-out in two words, and the integrity monitor
// one switch.
//
//   constexpr FieldRows kRows{
//       TwinCopyRow{&Settings::timeout, &Record::m_timeout, &Record::m_timeoutCopy},
//       TwinSwitchRow{&Files::enabled, &ProductFiles::m_enabled, &ProductFiles::m_enabledCopy},
//   };
#include <cstdint>
#include <type_traits>

#include "converters/common/field_rows.h"
#include "converters/common/product_words.h"

namespace pex_settings_compatibility {

// A value the product keeps in two words of the same type: read from one; the apply writes the
// other first, then the one read, each with the value's flags.
template <class CM, class PM>
struct TwinCopyRow {
    static_assert(field_rows_detail::kIsPolicyValue<CM>, "a compatible member of a row is a PolicyValue");
    static_assert(std::is_same_v<field_rows_detail::CompatValue<CM>,
                                 SchemaValueOf<field_rows_detail::ProductType<PM>>>,
                  "a twin field has the compatible value's type");
    CM compat;
    PM read;
    PM alsoWritten;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*read;
        out.*compat = from.Flagged(field, field);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        to.Write(to.part.*alsoWritten, (in.*compat).value, in.*compat);
        to.Write(to.part.*read, (in.*compat).value, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
TwinCopyRow(CT CC::*, PT PC::*, PT PC::*) -> TwinCopyRow<CT CC::*, PT PC::*>;

// A switch the product keeps in two words: read from the first as on when not 0; the apply
// writes 1 or 0 into the first, then into the second, each with the switch's flags.
template <class CM, class PM>
struct TwinSwitchRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "a twin switch row maps a compatible boolean");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint32_t>, "a twin switch is two words");
    CM compat;
    PM read;
    PM alsoWritten;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*read;
        out.*compat = from.Flagged(field, static_cast<bool_t>(field != 0));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const std::uint32_t word = ToWord(static_cast<bool>((in.*compat).value));
        to.Write(to.part.*read, word, in.*compat);
        to.Write(to.part.*alsoWritten, word, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
TwinSwitchRow(CT CC::*, PT PC::*, PT PC::*) -> TwinSwitchRow<CT CC::*, PT PC::*>;

}  // namespace pex_settings_compatibility
