#pragma once
// The rule tables of the HIPS and firewall conversions: rows {product value, compatible value},
// first match wins, searched by ConvertEnum in the direction its argument gives.
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "schema/gen/schema/hips.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::ZoneType, "pex_settings_compatibility::Hips::ZoneType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::PermissionType,
                   "pex_settings_compatibility::Hips::PermissionType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::PrivilegeType, "pex_settings_compatibility::Hips::PrivilegeType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::SubnetType, "pex_settings_compatibility::Hips::SubnetType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::ICMPCode, "pex_settings_compatibility::Hips::ICMPCode");

namespace pex_settings_compatibility::hips {

namespace rules_detail {
constexpr Hips::ZoneType Z(std::uint32_t v) { return static_cast<Hips::ZoneType>(v); }
constexpr Hips::PermissionType T(std::uint32_t v) { return static_cast<Hips::PermissionType>(v); }
constexpr Hips::PrivilegeType P(std::uint32_t v) { return static_cast<Hips::PrivilegeType>(v); }
constexpr Hips::SubnetType S(std::uint32_t v) { return static_cast<Hips::SubnetType>(v); }
constexpr Hips::ICMPCode C(std::uint32_t v) { return static_cast<Hips::ICMPCode>(v); }
}  // namespace rules_detail

// The type of an available network.
inline constexpr ConversionRule<std::uint32_t, Hips::ZoneType> kNetworkTypeRules[] = {
    {0u, rules_detail::Z(0)}, {1u, rules_detail::Z(1)}, {2u, rules_detail::Z(2)}, {3u, rules_detail::Z(3)}};

// The access field of a rule item (by its number in the access mask) and its permission type.
inline constexpr ConversionRule<std::uint32_t, Hips::PermissionType> kPermissionTypeRules[] = {
    {1u, rules_detail::T(1)}, {0u, rules_detail::T(2)}, {3u, rules_detail::T(3)}, {2u, rules_detail::T(4)}};

// The one access field of a privilege rule.
inline constexpr ConversionRule<std::uint32_t, Hips::PermissionType> kPrivilegeAccessRules[] = {
    {0u, rules_detail::T(0)}};

// Privileges: the product values 31 and 44 have no compatible type.
inline constexpr ConversionRule<std::uint32_t, Hips::PrivilegeType> kPrivilegeTypeRules[] = {
#define P rules_detail::P
    {0u, P(0)},   {1u, P(1)},   {2u, P(2)},   {3u, P(3)},   {4u, P(4)},   {5u, P(5)},   {6u, P(6)},   {7u, P(7)},
    {8u, P(8)},   {9u, P(9)},   {10u, P(10)}, {11u, P(11)}, {12u, P(12)}, {13u, P(13)}, {14u, P(14)}, {15u, P(15)},
    {16u, P(16)}, {17u, P(17)}, {18u, P(18)}, {19u, P(19)}, {20u, P(20)}, {21u, P(21)}, {22u, P(22)}, {23u, P(23)},
    {24u, P(24)}, {25u, P(25)}, {26u, P(26)}, {27u, P(27)}, {28u, P(28)}, {29u, P(29)}, {30u, P(30)}, {32u, P(31)},
    {33u, P(32)}, {34u, P(33)}, {35u, P(34)}, {36u, P(35)}, {37u, P(36)}, {38u, P(37)}, {39u, P(38)}, {40u, P(39)},
    {41u, P(40)}, {42u, P(41)}, {43u, P(42)}, {45u, P(43)}, {46u, P(44)}, {47u, P(45)}, {48u, P(46)}, {49u, P(47)},
    {50u, P(48)}, {51u, P(49)}, {52u, P(50)}, {53u, P(51)},
#undef P
};
static_assert(std::size(kPrivilegeTypeRules) == 52);

// The network kinds that scope a packet rule: the resources 50, 51 and 52.
inline constexpr ConversionRule<std::uint32_t, Hips::SubnetType> kSubnetTypeRules[] = {
    {50u, rules_detail::S(0)}, {51u, rules_detail::S(1)}, {52u, rules_detail::S(2)}};

inline constexpr ConversionRule<std::uint8_t, Hips::ICMPCode> kIcmpCodeRules[] = {
    {std::uint8_t{0}, rules_detail::C(0)},
    {std::uint8_t{1}, rules_detail::C(1)},
    {std::uint8_t{2}, rules_detail::C(2)}};

}  // namespace pex_settings_compatibility::hips
