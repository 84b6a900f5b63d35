#pragma once
// The row kinds of the application settings that the shared kinds lack (rows and their runs:
// converters/common/field_rows.h): port texts, and the flags of a member flagged as a whole.
#include <cstdint>
#include <type_traits>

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
    const char16_t* name;  // the compatible member, as a refusal names it

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, PortText(field));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const std::uint16_t port = ParsePort((in.*compat).value, name);
        to.Write(to.part.*product, port, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
PortTextRow(CT CC::*, PT PC::*, const char16_t*) -> PortTextRow<CT CC::*, PT PC::*>;

// A whole member's flags (SetWholeMemberFlags) for LeafRows: those that flagsFrom picks from the
// structure the rows map.
template <class FlagsFrom>
struct WholeMemberFlags {
    FlagsFrom flagsFrom;

    template <class C, class T, class L>
    void operator()(const C& in, T& to, const L& member) const {
        FlagWholeMember(to.record, member, flagsFrom(in));
    }
};
template <class FlagsFrom>
WholeMemberFlags(FlagsFrom) -> WholeMemberFlags<FlagsFrom>;

}  // namespace pex_settings_compatibility::app_settings
