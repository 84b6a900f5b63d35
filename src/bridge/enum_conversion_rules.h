/*
 * Holds data for the conversion templates: enumeration types, their names for failure texts, and
 * constexpr row arrays. ConvertEnum and TryConvertEnum read a table from the first column to the
 * second or back, depending on the type handed in, so the two columns need different types. Where
 * a number stands twice in a column, row order decides which row answers. A number without a row
 * is not passed through; it ends as an exception or a trace. The name specialisations sit at
 * global scope, ahead of the tables, because the templates need the names of both columns.
 */
#pragma once
// The product enumerations of the control and encryption records that are plain value sets
// (not members of a record class), and the rule tables of the control and encryption
// converters over them. The converters own the tables' use; the rows live here so that both
// directions and every converter share one definition.
#include <cstdint>
#include <iterator>

#include "bridge/enum_conversion.h"
#include "schema/gen/schema/application_web_control.h"
#include "schema/gen/schema/device_control.h"
#include "schema/gen/schema/encryption.h"

enum cActiveConnectionsPolicy : std::uint32_t {
    cActiveConnectionsPolicy_Keep = 0,
    cActiveConnectionsPolicy_Drop = 1,
};

namespace fc {
// An enumeration without enumerators gets its values by cast. The fixed underlying type lets it
// hold any 32-bit number, also one that no row lists, and the table search is what catches such a
// number.
struct SoftwareVersionOperation {
    enum Choice : std::uint32_t {};
};
}  // namespace fc

// Each wrapper struct makes its nested Type a separate type, although the four look alike. A value
// of one of them therefore cannot be handed to the table of another: the call does not compile.
struct DiskSerialIDTypes {
    enum Type : std::uint32_t {};
};
struct SpecificDiskEncryptionModes {
    enum Type : std::uint32_t {};
};
struct FixedDiskEncryptionModes {
    enum Type : std::uint32_t {};
};
struct AuthenticationModes {
    enum Type : std::uint32_t {};
};

enum tDcAction : std::uint32_t {};
enum tDcNetworkConnectionType : std::uint32_t {};

// The macro puts "enum " in front, so failure texts read "enum cActiveConnectionsPolicy". A column
// type without a specialisation stops ConvertEnum from compiling; std::uint32_t and bool have
// theirs in enum_conversion.h.
ZUL_ENUM_TYPE_NAME(cActiveConnectionsPolicy, "cActiveConnectionsPolicy");
ZUL_ENUM_TYPE_NAME(fc::SoftwareVersionOperation::Choice, "fc::SoftwareVersionOperation::Choice");
ZUL_ENUM_TYPE_NAME(DiskSerialIDTypes::Type, "DiskSerialIDTypes::Type");
ZUL_ENUM_TYPE_NAME(SpecificDiskEncryptionModes::Type, "SpecificDiskEncryptionModes::Type");
ZUL_ENUM_TYPE_NAME(FixedDiskEncryptionModes::Type, "FixedDiskEncryptionModes::Type");
ZUL_ENUM_TYPE_NAME(AuthenticationModes::Type, "AuthenticationModes::Type");
ZUL_ENUM_TYPE_NAME(tDcAction, "tDcAction");
ZUL_ENUM_TYPE_NAME(tDcNetworkConnectionType, "tDcNetworkConnectionType");
// Compatible types need names as well, since a miss names both columns: this one is the target
// when reading product values and the source when converting back.
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebControl::Verdict, "pex_settings_compatibility::WebControl::Verdict");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileEncryption::RemovableEncryptionMode,
                   "pex_settings_compatibility::FileEncryption::RemovableEncryptionMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::EnterpriseApplicationControl::SoftwareVersionOperation,
                   "pex_settings_compatibility::EnterpriseApplicationControl::SoftwareVersionOperation");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::EnterpriseApplicationControl::CriterionType,
                   "pex_settings_compatibility::EnterpriseApplicationControl::CriterionType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::EnterpriseApplicationControl::StorageType,
                   "pex_settings_compatibility::EnterpriseApplicationControl::StorageType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DiskEncryption::DeviceIdType,
                   "pex_settings_compatibility::DiskEncryption::DeviceIdType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DiskEncryption::EncryptionMode,
                   "pex_settings_compatibility::DiskEncryption::EncryptionMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DiskEncryption::AuthenticationMode,
                   "pex_settings_compatibility::DiskEncryption::AuthenticationMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::Verdict,
                   "pex_settings_compatibility::DeviceControl::Verdict");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::DeviceType,
                   "pex_settings_compatibility::DeviceControl::DeviceType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::NetworkConnectionType,
                   "pex_settings_compatibility::DeviceControl::NetworkConnectionType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::WirelessEncryptionType,
                   "pex_settings_compatibility::DeviceControl::WirelessEncryptionType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::WirelessAuthenticationMode,
                   "pex_settings_compatibility::DeviceControl::WirelessAuthenticationMode");

namespace pex_settings_compatibility {

namespace enum_conversion_detail {
// One row from the numbers of both columns.
template <class First, class Second>
constexpr ConversionRule<First, Second> Row(std::uint32_t first, std::uint32_t second) {
    // A bool column is filled through a comparison, so Row(1, 1) on the connections table gives
    // {cActiveConnectionsPolicy_Drop, true}. The search later turns the bool back into 0 or 1 to
    // compare it.
    if constexpr (std::is_same_v<Second, bool>) {
        return {static_cast<First>(first), second != 0};
    } else {
        // The casts keep the numbers as written. Whether a number names an enumerator is not
        // checked, so a new row has to be compared by hand with both enumerations.
        return {static_cast<First>(first), static_cast<Second>(second)};
    }
}
}  // namespace enum_conversion_detail

namespace conversion_rules {
using enum_conversion_detail::Row;

// The product counts from 1 and the compatible side from 0: product 3 becomes 2, and 2 goes back
// to 3. Product 0 has no row and counts as unsupported. The first column is a bare number, so the
// caller must pass exactly std::uint32_t for the template arguments to agree.
inline constexpr ConversionRule<std::uint32_t, WebControl::Verdict> WebControlVerdictConversionRules[] = {
    Row<std::uint32_t, WebControl::Verdict>(1, 0),
    Row<std::uint32_t, WebControl::Verdict>(2, 1),
    Row<std::uint32_t, WebControl::Verdict>(3, 2),
};

// Both bool values have a row, so converting back cannot miss. Forward, any number above 1 does.
inline constexpr ConversionRule<cActiveConnectionsPolicy, bool> ActiveConnectionsPolicyConversionRules[] = {
    Row<cActiveConnectionsPolicy, bool>(0, 0),
    Row<cActiveConnectionsPolicy, bool>(1, 1),
};

// Equal numbers on both sides still need their rows: they limit the range, and 4 is refused in
// both directions instead of being cast through.
inline constexpr ConversionRule<std::uint32_t, FileEncryption::RemovableEncryptionMode>
    RemovableEncryptionModeConversionRules[] = {
        Row<std::uint32_t, FileEncryption::RemovableEncryptionMode>(0, 0),
        Row<std::uint32_t, FileEncryption::RemovableEncryptionMode>(1, 1),
        Row<std::uint32_t, FileEncryption::RemovableEncryptionMode>(2, 2),
        Row<std::uint32_t, FileEncryption::RemovableEncryptionMode>(3, 3),
};

// Expands to ten rows, 0 to 9, without a comma at the end, so that a table can close after it or
// go on with rows of its own. It relies on the using declaration of Row above.
#define PEX_IDENTITY_ROWS_10(F, S)                                                                        \
    Row<F, S>(0, 0), Row<F, S>(1, 1), Row<F, S>(2, 2), Row<F, S>(3, 3), Row<F, S>(4, 4), Row<F, S>(5, 5), \
        Row<F, S>(6, 6), Row<F, S>(7, 7), Row<F, S>(8, 8), Row<F, S>(9, 9)

// The first number refused in either direction is 10; the assertion at the end of the tables holds
// the row count.
inline constexpr ConversionRule<fc::SoftwareVersionOperation::Choice,
                                EnterpriseApplicationControl::SoftwareVersionOperation>
    SoftwareVersionOperationConversionRules[] = {
        PEX_IDENTITY_ROWS_10(fc::SoftwareVersionOperation::Choice,
                             EnterpriseApplicationControl::SoftwareVersionOperation),
};

// Shifted by one: product 1 and 2 become 0 and 1. A product value of 0 finds no row.
inline constexpr ConversionRule<DiskSerialIDTypes::Type, DiskEncryption::DeviceIdType>
    DiskSerialIdTypeConversionRules[] = {
        Row<DiskSerialIDTypes::Type, DiskEncryption::DeviceIdType>(1, 0),
        Row<DiskSerialIDTypes::Type, DiskEncryption::DeviceIdType>(2, 1),
};

// The numbers rotate, so no cast or fixed offset can replace the table. Converting compatible 0
// back compares it with 1, 2 and 0 in turn, hits the third row and gives product 2.
inline constexpr ConversionRule<SpecificDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>
    SpecificDiskEncryptionModeConversionRules[] = {
        Row<SpecificDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>(0, 1),
        Row<SpecificDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>(1, 2),
        Row<SpecificDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>(2, 0),
};

// The numbers equal those of the specific-disk table, but the product type differs. On the way
// back both tables accept the same compatible type, so the table the caller names decides which
// product type comes out.
inline constexpr ConversionRule<FixedDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>
    FixedDiskEncryptionModeConversionRules[] = {
        Row<FixedDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>(0, 1),
        Row<FixedDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>(1, 2),
        Row<FixedDiskEncryptionModes::Type, DiskEncryption::EncryptionMode>(2, 0),
};

// Product 0 and 2 both read as compatible 0; compatible 0 goes back to product 0.
inline constexpr ConversionRule<AuthenticationModes::Type, DiskEncryption::AuthenticationMode>
    AuthenticationModeConversionRules[] = {
        Row<AuthenticationModes::Type, DiskEncryption::AuthenticationMode>(0, 0),
        Row<AuthenticationModes::Type, DiskEncryption::AuthenticationMode>(1, 1),
        Row<AuthenticationModes::Type, DiskEncryption::AuthenticationMode>(2, 0),
};

// Values 0, 1 and 3 keep their number while 2, 4 and 5 trade places: product 2 becomes 5, 5
// becomes 4, and 4 becomes 2. Each number from 0 to 5 stands once in each column, so every listed
// value survives a round trip.
inline constexpr ConversionRule<tDcAction, DeviceControl::Verdict> DeviceControlActionConversionRules[] = {
    Row<tDcAction, DeviceControl::Verdict>(0, 0), Row<tDcAction, DeviceControl::Verdict>(1, 1),
    Row<tDcAction, DeviceControl::Verdict>(2, 5), Row<tDcAction, DeviceControl::Verdict>(3, 3),
    Row<tDcAction, DeviceControl::Verdict>(4, 2), Row<tDcAction, DeviceControl::Verdict>(5, 4),
};

// The shared macro brings rows 0 to 9 and the lines below add 10 to 22, which makes 23 in all.
#define PEX_DEVICE_TYPE_ROWS                                                                                          \
    PEX_IDENTITY_ROWS_10(std::uint32_t, DeviceControl::DeviceType),                                                   \
        Row<std::uint32_t, DeviceControl::DeviceType>(10, 10), Row<std::uint32_t, DeviceControl::DeviceType>(11, 11), \
        Row<std::uint32_t, DeviceControl::DeviceType>(12, 12), Row<std::uint32_t, DeviceControl::DeviceType>(13, 13), \
        Row<std::uint32_t, DeviceControl::DeviceType>(14, 14), Row<std::uint32_t, DeviceControl::DeviceType>(15, 15), \
        Row<std::uint32_t, DeviceControl::DeviceType>(16, 16), Row<std::uint32_t, DeviceControl::DeviceType>(17, 17), \
        Row<std::uint32_t, DeviceControl::DeviceType>(18, 18), Row<std::uint32_t, DeviceControl::DeviceType>(19, 19), \
        Row<std::uint32_t, DeviceControl::DeviceType>(20, 20), Row<std::uint32_t, DeviceControl::DeviceType>(21, 21), \
        Row<std::uint32_t, DeviceControl::DeviceType>(22, 22)

// Two tables with the same rows: device access rules and trusted devices.
inline constexpr ConversionRule<std::uint32_t, DeviceControl::DeviceType> DeviceTypeConversionRules[] = {
    PEX_DEVICE_TYPE_ROWS};
// Both tables expand the same macro, so a row added there reaches the two of them together.
inline constexpr ConversionRule<std::uint32_t, DeviceControl::DeviceType> TrustedDeviceTypeConversionRules[] = {
    PEX_DEVICE_TYPE_ROWS};

#undef PEX_DEVICE_TYPE_ROWS
#undef PEX_IDENTITY_ROWS_10

// Identity rows for 0 to 2; a connection type of 3 or more is unsupported.
inline constexpr ConversionRule<tDcNetworkConnectionType, DeviceControl::NetworkConnectionType>
    NetworkConnectionTypeConversionRules[] = {
        Row<tDcNetworkConnectionType, DeviceControl::NetworkConnectionType>(0, 0),
        Row<tDcNetworkConnectionType, DeviceControl::NetworkConnectionType>(1, 1),
        Row<tDcNetworkConnectionType, DeviceControl::NetworkConnectionType>(2, 2),
};

// Numbers 0 to 22 make 23 rows. A new device type must raise this count too; the assertion sees
// how many rows there are, not whether their pairs are right.
static_assert(std::size(DeviceTypeConversionRules) == 23);
static_assert(std::size(SoftwareVersionOperationConversionRules) == 10);

}  // namespace conversion_rules

}  // namespace pex_settings_compatibility
