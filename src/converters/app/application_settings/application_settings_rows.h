#pragma once
// The row kinds of the application settings that the shared kinds lack (rows and their runs:
// converters/common/field_rows.h): port texts, and the rows of a member flagged as a whole.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "bridge/ts_zul_conversion.h"
#include "converters/app/application_settings/member_writes.h"
#include "converters/app/application_settings/syslog_area.h"
#include "converters/common/field_rows.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::app_settings {

// The decimal text of a port: no sign, no leading zeros, no separators.
zul::string16_t PortText(std::uint16_t port);

// A product port and its compatible decimal text: written only when the text is a port
// (ParsePort), else the apply fails before the field is touched.
template <class CM, class PM>
struct PortTextRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<zul::string16_t>>,
                  "a port row maps a compatible text");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint16_t>, "a port is a 16-bit number");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, PortText(field));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const std::uint16_t port = ParsePort((in.*compat).value);
        to.Write(to.part.*product, port, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
PortTextRow(CT CC::*, PT PC::*) -> PortTextRow<CT CC::*, PT PC::*>;

// The rows of a member record without bitmaps of its own inside one that has them: every row
// reads the flags of the whole member; the apply writes the values alone, then gives the whole
// member (SetWholeMemberFlags) the flags that flagsFrom picks from the structure the rows map.
template <class PM, class Rows, class FlagsFrom>
struct WholeMemberRows {
    static_assert(std::is_class_v<field_rows_detail::ProductType<PM>>, "a whole member is a product record");
    PM member;
    Rows rows;
    FlagsFrom flagsFrom;

    template <class R, class P>
    struct MemberSource {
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
    struct MemberValues {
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
        ReadRows(rows, MemberSource<R, P>{from.data, from.record, from.part.*member}, out);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        using R = std::remove_cvref_t<decltype(to.record)>;
        using P = std::remove_cvref_t<decltype(to.part.*member)>;
        auto& part = to.part.*member;
        ApplyRows(rows, in, MemberValues<R, P>{to.data, to.record, part});
        FlagWholeMember(to.record, part, flagsFrom(in));
    }
};
template <class PC, class PT, class... Rows, class FlagsFrom>
WholeMemberRows(PT PC::*, FieldRows<Rows...>, FlagsFrom) -> WholeMemberRows<PT PC::*, FieldRows<Rows...>, FlagsFrom>;

}  // namespace pex_settings_compatibility::app_settings
