/*
 * Pairs the product's numbers for packet rule fields with the schema's enumerators. The same rows
 * serve both directions, from product to schema when rules are read and back when they are
 * applied, so a number may stand only once on either side of a table.
 */
#pragma once
// The tables of a network packet rule's service fields: rows {product value, compatible value},
// first match wins; a value without a row fails in ConvertEnum.
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "schema/gen/schema/hips.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::PacketDirection,
                   "pex_settings_compatibility::Hips::PacketDirection");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::ICMPType, "pex_settings_compatibility::Hips::ICMPType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::ICMPv6Type, "pex_settings_compatibility::Hips::ICMPv6Type");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::InterfaceType,
                   "pex_settings_compatibility::Hips::InterfaceType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Hips::MacAddressType,
                   "pex_settings_compatibility::Hips::MacAddressType");

namespace pex_settings_compatibility::hips {

namespace packet_tables_detail {
// Lets a row be written as two plain numbers. The cast does not check that the enumerator exists,
// so a wrong number would compile.
template <class E>
constexpr ConversionRule<std::uint8_t, E> R8(std::uint8_t product, std::uint32_t compatible) {
    return {product, static_cast<E>(compatible)};
}
template <class E>
constexpr ConversionRule<std::uint32_t, E> R32(std::uint32_t product, std::uint32_t compatible) {
    return {product, static_cast<E>(compatible)};
}
}  // namespace packet_tables_detail

// The schema counts from 0 and the product from 1, so a service with direction 0 fails to convert.
inline constexpr ConversionRule<std::uint8_t, Hips::PacketDirection> kPacketDirectionRules[] = {
#define D packet_tables_detail::R8<Hips::PacketDirection>
    D(1, 0), D(2, 1), D(3, 2), D(4, 3), D(5, 4),
#undef D
};

// The schema numbers are dense while the product's have gaps: 8 is read as 5, and 5 is written
// back as 8. A 7 has no row and fails.
inline constexpr ConversionRule<std::uint8_t, Hips::ICMPType> kIcmpTypeRules[] = {
#define I packet_tables_detail::R8<Hips::ICMPType>
    I(0, 0),   I(3, 1),   I(4, 2),   I(5, 3),   I(6, 4),   I(8, 5),   I(9, 6),   I(10, 7),  I(11, 8),  I(12, 9),
    I(13, 10), I(14, 11), I(15, 12), I(16, 13), I(17, 14), I(18, 15), I(30, 16), I(31, 17), I(32, 18), I(33, 19),
    I(34, 20), I(35, 21), I(36, 22), I(37, 23), I(38, 24), I(39, 25), I(40, 26), I(41, 27),
#undef I
};
// Stops the build when a row is lost or added by accident; 28 rows match the schema numbers 0 to
// 27.
static_assert(std::size(kIcmpTypeRules) == 28);

// The type 150 has no row.
inline constexpr ConversionRule<std::uint8_t, Hips::ICMPv6Type> kIcmpV6TypeRules[] = {
#define I packet_tables_detail::R8<Hips::ICMPv6Type>
    I(1, 0),     I(2, 1),     I(3, 2),     I(4, 3),     I(128, 4),   I(129, 5),   I(130, 6),   I(131, 7),
    I(132, 8),   I(133, 9),   I(134, 10),  I(135, 11),  I(136, 12),  I(137, 13),  I(138, 14),  I(139, 15),
    I(140, 16),  I(141, 17),  I(142, 18),  I(143, 19),  I(144, 20),  I(145, 21),  I(146, 22),  I(147, 23),
    I(148, 24),  I(149, 25),  I(151, 26),  I(152, 27),  I(153, 28),
#undef I
};
// With 150 left out, 149 maps to 25 and 151 to 26, which makes 29 rows.
static_assert(std::size(kIcmpV6TypeRules) == 29);

// Equal up to 8, then 100 and 101 close up to 9 and 10; a product value of 9 fails.
inline constexpr ConversionRule<std::uint32_t, Hips::InterfaceType> kInterfaceTypeRules[] = {
#define I packet_tables_detail::R32<Hips::InterfaceType>
    I(0, 0), I(1, 1), I(2, 2), I(3, 3), I(4, 4), I(5, 5), I(6, 6), I(7, 7), I(8, 8), I(100, 9), I(101, 10),
#undef I
};

// The numbers are the same on both sides, yet the table is needed to make a value above 2 fail.
inline constexpr ConversionRule<std::uint32_t, Hips::MacAddressType> kMacAddressTypeRules[] = {
#define M packet_tables_detail::R32<Hips::MacAddressType>
    M(0, 0), M(1, 1), M(2, 2),
#undef M
};

}  // namespace pex_settings_compatibility::hips
