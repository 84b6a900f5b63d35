/*
 * Pairs the numbers held in web control records with the values of the compatible settings. The
 * converter hands a table to ConvertEnum with a product value on reading and a compatible value on
 * applying, so each row works both ways and its two numbers must belong together. Two tables are
 * shared ones under local names; the others are spelled out here, product number first.
 */
#pragma once
// The conversion tables of web control, shared by both directions (first matching row wins; a
// value without a row fails the whole read or apply).
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "bridge/enum_conversion_rules.h"
#include "schema/gen/schema/application_web_control.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebControl::CategoryFilterType,
                   "pex_settings_compatibility::WebControl::CategoryFilterType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebControl::ContentCategory,
                   "pex_settings_compatibility::WebControl::ContentCategory");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebControl::FormatCategory,
                   "pex_settings_compatibility::WebControl::FormatCategory");

namespace pex_settings_compatibility::web_control {

namespace wc = WebControl;
using enum_conversion_detail::Row;

// This name and the next are references, not copies: a change to the shared table reaches every
// user of it, web control included.
inline constexpr const auto& kVerdictRules = conversion_rules::WebControlVerdictConversionRules;
inline constexpr const auto& kActiveConnectionsRules = conversion_rules::ActiveConnectionsPolicyConversionRules;

// Both sides use the same numbers; the table exists to refuse anything above 3.
inline constexpr ConversionRule<std::uint32_t, wc::CategoryFilterType> kCategoryFilterRules[] = {
    Row<std::uint32_t, wc::CategoryFilterType>(0, 0),
    Row<std::uint32_t, wc::CategoryFilterType>(1, 1),
    Row<std::uint32_t, wc::CategoryFilterType>(2, 2),
    Row<std::uint32_t, wc::CategoryFilterType>(3, 3),
};

// Shifted by one: product 1 is compatible 0 and product 7 is compatible 6, so a stored 0 has no
// row.
inline constexpr ConversionRule<std::uint32_t, wc::FormatCategory> kFormatCategoryRules[] = {
    Row<std::uint32_t, wc::FormatCategory>(1, 0), Row<std::uint32_t, wc::FormatCategory>(2, 1),
    Row<std::uint32_t, wc::FormatCategory>(3, 2), Row<std::uint32_t, wc::FormatCategory>(4, 3),
    Row<std::uint32_t, wc::FormatCategory>(5, 4), Row<std::uint32_t, wc::FormatCategory>(6, 5),
    Row<std::uint32_t, wc::FormatCategory>(7, 6),
};

#define PEX_WEB_CONTENT(p, c) Row<std::uint32_t, wc::ContentCategory>(p, c)
// No formula links the two sides: 3 is 1, 32 is 30 and 512 is 25, and products 2 and 7 have no
// row. Each number occurs once per side, which keeps the round trip exact; a new row needs numbers
// unused on both.
inline constexpr ConversionRule<std::uint32_t, wc::ContentCategory> kContentCategoryRules[] = {
    PEX_WEB_CONTENT(1, 0),   PEX_WEB_CONTENT(3, 1),   PEX_WEB_CONTENT(4, 2),   PEX_WEB_CONTENT(5, 3),
    PEX_WEB_CONTENT(6, 4),   PEX_WEB_CONTENT(8, 5),   PEX_WEB_CONTENT(9, 6),   PEX_WEB_CONTENT(10, 7),
    PEX_WEB_CONTENT(32, 30), PEX_WEB_CONTENT(11, 8),  PEX_WEB_CONTENT(12, 9),  PEX_WEB_CONTENT(13, 10),
    PEX_WEB_CONTENT(14, 11), PEX_WEB_CONTENT(22, 12), PEX_WEB_CONTENT(27, 13), PEX_WEB_CONTENT(28, 14),
    PEX_WEB_CONTENT(34, 15), PEX_WEB_CONTENT(35, 16), PEX_WEB_CONTENT(36, 17), PEX_WEB_CONTENT(37, 18),
    PEX_WEB_CONTENT(54, 19), PEX_WEB_CONTENT(55, 20), PEX_WEB_CONTENT(56, 21), PEX_WEB_CONTENT(61, 22),
    PEX_WEB_CONTENT(66, 23), PEX_WEB_CONTENT(67, 24), PEX_WEB_CONTENT(512, 25), PEX_WEB_CONTENT(98, 26),
    PEX_WEB_CONTENT(94, 27), PEX_WEB_CONTENT(33, 28), PEX_WEB_CONTENT(21, 29), PEX_WEB_CONTENT(203, 31),
};
#undef PEX_WEB_CONTENT

// The schedule bytes a product schedule holds: 7 x 24 hour bits.
inline constexpr std::size_t kScheduleBytes = 21;

}  // namespace pex_settings_compatibility::web_control
