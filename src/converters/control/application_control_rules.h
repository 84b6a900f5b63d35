#pragma once
// The conversion tables of application control, shared by both directions (first matching row
// wins; a value without a row fails the whole read or apply), and the two system categories
// whose allow-list rules stay with the plain allow rules.
#include <array>
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "bridge/enum_conversion_rules.h"
#include "schema/gen/schema/application_web_control.h"
#include "zul/types/basic_string.h"

// The product's enumerations of the application-control records: plain value sets.
namespace app_ctrl {
struct Rule {
    struct State {
        enum Enum : std::uint32_t {};
    };
};
struct CategoryStorageTypeExpression {
    struct StorageType {
        enum Enum : std::uint32_t {};
    };
};
}  // namespace app_ctrl
namespace product::app_control {
enum CriterionType : std::uint32_t {};
enum InclusionType : std::uint32_t {};
}  // namespace product::app_control

ZUL_ENUM_TYPE_NAME(app_ctrl::Rule::State::Enum, "app_ctrl::Rule::State::Enum");
ZUL_ENUM_TYPE_NAME(app_ctrl::CategoryStorageTypeExpression::StorageType::Enum,
                   "app_ctrl::CategoryStorageTypeExpression::StorageType::Enum");
ZUL_ENUM_TYPE_NAME(product::app_control::CriterionType, "cEntAppControlCriterion::CriterionType");
ZUL_ENUM_TYPE_NAME(product::app_control::InclusionType, "cEntAppControlCriterion::InclusionType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::EnterpriseApplicationControl::TestMode,
                   "pex_settings_compatibility::EnterpriseApplicationControl::TestMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::EnterpriseApplicationControl::ModuleControlMode,
                   "pex_settings_compatibility::EnterpriseApplicationControl::ModuleControlMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::EnterpriseApplicationControl::RuleState,
                   "pex_settings_compatibility::EnterpriseApplicationControl::RuleState");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::EnterpriseApplicationControl::InclusionType,
                   "pex_settings_compatibility::EnterpriseApplicationControl::InclusionType");

namespace pex_settings_compatibility::app_control {

namespace eac = EnterpriseApplicationControl;
using enum_conversion_detail::Row;
using ProductRuleState = app_ctrl::Rule::State::Enum;
using ProductStorageType = app_ctrl::CategoryStorageTypeExpression::StorageType::Enum;
using ProductCriterionType = product::app_control::CriterionType;
using ProductInclusionType = product::app_control::InclusionType;

inline constexpr ConversionRule<ProductRuleState, eac::RuleState> kRuleStateRules[] = {
    Row<ProductRuleState, eac::RuleState>(0, 0),
    Row<ProductRuleState, eac::RuleState>(1, 1),
    Row<ProductRuleState, eac::RuleState>(2, 2),
};
inline constexpr ConversionRule<std::uint32_t, eac::TestMode> kTestModeRules[] = {
    Row<std::uint32_t, eac::TestMode>(0, 0),
    Row<std::uint32_t, eac::TestMode>(1, 1),
    Row<std::uint32_t, eac::TestMode>(2, 2),
};
inline constexpr ConversionRule<std::uint32_t, eac::ModuleControlMode> kModuleControlRules[] = {
    Row<std::uint32_t, eac::ModuleControlMode>(0, 0),
    Row<std::uint32_t, eac::ModuleControlMode>(1, 1),
    Row<std::uint32_t, eac::ModuleControlMode>(2, 2),
};
inline constexpr ConversionRule<ProductCriterionType, eac::CriterionType> kCriterionTypeRules[] = {
    Row<ProductCriterionType, eac::CriterionType>(0, 0), Row<ProductCriterionType, eac::CriterionType>(1, 1),
    Row<ProductCriterionType, eac::CriterionType>(2, 2), Row<ProductCriterionType, eac::CriterionType>(3, 3),
    Row<ProductCriterionType, eac::CriterionType>(4, 4),
};
inline constexpr ConversionRule<ProductInclusionType, eac::InclusionType> kInclusionTypeRules[] = {
    Row<ProductInclusionType, eac::InclusionType>(0, 0),
    Row<ProductInclusionType, eac::InclusionType>(1, 1),
};
inline constexpr ConversionRule<ProductStorageType, eac::StorageType> kStorageTypeRules[] = {
    Row<ProductStorageType, eac::StorageType>(0, 0),
    Row<ProductStorageType, eac::StorageType>(1, 1),
};
inline constexpr const auto& kVersionOperationRules = conversion_rules::SoftwareVersionOperationConversionRules;

// A category identifier in its storage order.
using CategoryId = std::array<std::uint8_t, 16>;

// The two system categories whose system rules are plain allow rules (the little-endian values
// 0x2c0ea and 0x5c0ea in the first four bytes).
inline constexpr CategoryId kWhiteListSystemCategoryIds[] = {
    {0xea, 0xc0, 0x02, 0x00},
    {0xea, 0xc0, 0x05, 0x00},
};

// The identifier as text: each byte in storage order as two upper-case hexadecimal digits, a
// dash after the 4th, 6th, 8th and 10th byte (36 characters, no braces).
zul::string16_t CategoryIdText(const CategoryId& id);

// Whether uid is, code unit for code unit, the text of one of the two system categories.
bool IsListedSystemCategory(const zul::string16_t& uid);

}  // namespace pex_settings_compatibility::app_control
