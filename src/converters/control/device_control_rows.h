#pragma once
// Device control's plain fields as rows, for its read and its apply alike, and the row kind they
// need beyond the shared ones (rows and their runs: converters/common/field_rows.h).
#include <cstdint>
#include <type_traits>

#include "converters/common/field_rows.h"
#include "converters/control/device_control_rules.h"
#include "product/control/device_control_records.h"
#include "schema/gen/schema/device_control.h"

namespace pex_settings_compatibility::device_control {

// A switch word read as on when not 0; an apply keeps the stored word while it reads as the
// switch (a stored 2 stays 2 while the switch stays on), else writes 1 or 0.
template <class CM, class PM>
struct KeptSwitchRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "a switch row maps a compatible boolean");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint32_t>, "a kept switch is a word");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, bool_t{FlagIsSet(field)});
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        auto& field = to.part.*product;
        to.Write(field, FlagWord(field, FlagIsSet, static_cast<bool>((in.*compat).value)), in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
KeptSwitchRow(CT CC::*, PT PC::*) -> KeptSwitchRow<CT CC::*, PT PC::*>;

// The messages and the two request switches of the settings record, each with the flags of its
// own field. The profile's switch, the lists and the embedded records (with their kept words and
// whole-member flags) stay code.
inline constexpr FieldRows kMessageAndRequestRows{
    TextRow{&DeviceControl::Settings::blockMsg, &cDcSettings::m_strBlockMessage},
    TextRow{&DeviceControl::Settings::complaintAddress, &cDcSettings::m_strComplaintAddress},
    TextRow{&DeviceControl::Settings::complaintSubject, &cDcSettings::m_strComplaintSubject},
    TextRow{&DeviceControl::Settings::complaintMsg, &cDcSettings::m_strComplaintMessage},
    KeptSwitchRow{&DeviceControl::Settings::allowRequestAccess, &cDcSettings::m_bAllowRequestAccess},
    KeptSwitchRow{&DeviceControl::Settings::notifyOnly, &cDcSettings::m_bNotifyOnly},
};

}  // namespace pex_settings_compatibility::device_control
