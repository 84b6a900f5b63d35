#pragma once
// What the integrity monitor converters share: the product's enumerations of the monitoring
// rules with their rule tables, and the conversion of one product rule in both directions,
// as the system integrity monitor sees it (every part of the rule) and as the file integrity
// monitor sees it (file paths only).
//
//   out.rules.value.push_back(integrity_rules::ConvertSimRule(productRule));
//   PushBack(built, integrity_rules::ConvertSimRuleBack(compatibleRule));
//
// Every conversion throws on a value outside its table (ConvertEnum) or on a SID that does not
// convert; a rule being converted is then abandoned. A principal with neither SID nor login is
// reported once and dropped.
#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "product/detection/integrity_records.h"
#include "schema/gen/schema/integrity_monitoring.h"

// The product's enumerations of the integrity monitor: plain value sets, checked by the tables.
namespace app_ctrl::integrity_monitor {
enum Options : std::uint32_t {};
namespace rule_severity {
enum Enum : std::uint32_t {};
}  // namespace rule_severity
namespace hash_mode {
enum Enum : std::uint32_t {};
}  // namespace hash_mode
namespace object_type {
enum Enum : std::uint32_t {};
}  // namespace object_type
namespace integrity_task_mode {
enum Enum : std::uint32_t {};
}  // namespace integrity_task_mode
namespace integrity_calculation_mode {
enum Enum : std::uint32_t {};
}  // namespace integrity_calculation_mode
}  // namespace app_ctrl::integrity_monitor

ZUL_ENUM_TYPE_NAME(app_ctrl::integrity_monitor::Options, "app_ctrl::integrity_monitor::Options");
template <>
struct zul::type_name<app_ctrl::integrity_monitor::rule_severity::Enum> {
    static constexpr const char* value =
        "class zul::enum_value_t<enum app_ctrl::integrity_monitor::rule_severity::Enum,unsigned int,0>";
};
template <>
struct zul::type_name<app_ctrl::integrity_monitor::hash_mode::Enum> {
    static constexpr const char* value =
        "class zul::enum_value_t<enum app_ctrl::integrity_monitor::hash_mode::Enum,unsigned int,0>";
};
template <>
struct zul::type_name<app_ctrl::integrity_monitor::object_type::Enum> {
    static constexpr const char* value =
        "class zul::enum_value_t<enum app_ctrl::integrity_monitor::object_type::Enum,unsigned int,0>";
};
template <>
struct zul::type_name<app_ctrl::integrity_monitor::integrity_task_mode::Enum> {
    static constexpr const char* value =
        "class zul::enum_value_t<enum app_ctrl::integrity_monitor::integrity_task_mode::Enum,unsigned int,0>";
};
template <>
struct zul::type_name<app_ctrl::integrity_monitor::integrity_calculation_mode::Enum> {
    static constexpr const char* value =
        "class zul::enum_value_t<enum app_ctrl::integrity_monitor::integrity_calculation_mode::Enum,unsigned int,0>";
};
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::SystemIntegrityMonitor::MonitoringMode,
                   "pex_settings_compatibility::SystemIntegrityMonitor::MonitoringMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::SystemIntegrityMonitor::EventSeverity,
                   "pex_settings_compatibility::SystemIntegrityMonitor::EventSeverity");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::SystemIntegrityMonitor::HashMode,
                   "pex_settings_compatibility::SystemIntegrityMonitor::HashMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::SystemIntegrityMonitor::RegistryMonitoringObjectType,
                   "pex_settings_compatibility::SystemIntegrityMonitor::RegistryMonitoringObjectType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::SystemIntegrityMonitor::SnapshotCreationMode,
                   "pex_settings_compatibility::SystemIntegrityMonitor::SnapshotCreationMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::SystemIntegrityMonitor::VerificationMode,
                   "pex_settings_compatibility::SystemIntegrityMonitor::VerificationMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileIntegrityMonitor::SeverityType,
                   "pex_settings_compatibility::FileIntegrityMonitor::SeverityType");

namespace pex_settings_compatibility::integrity_rules {

// The event severity of rules and of device monitoring, product side first.
inline constexpr ConversionRule<app_ctrl::integrity_monitor::rule_severity::Enum, SystemIntegrityMonitor::EventSeverity>
    kEventSeverityRules[] = {
        {app_ctrl::integrity_monitor::rule_severity::Enum{0}, SystemIntegrityMonitor::EventSeverity{0}},
        {app_ctrl::integrity_monitor::rule_severity::Enum{1}, SystemIntegrityMonitor::EventSeverity{1}},
        {app_ctrl::integrity_monitor::rule_severity::Enum{2}, SystemIntegrityMonitor::EventSeverity{2}},
};

// The event severity through kEventSeverityRules, both ways.
SystemIntegrityMonitor::EventSeverity ConvertEventSeverity(std::uint32_t productValue);
std::uint32_t ConvertEventSeverity(SystemIntegrityMonitor::EventSeverity value);

// One rule with its file and registry scopes, trusted principals, masks and hash mode.
SystemIntegrityMonitor::FileAndRegistryMonitorRule ConvertSimRule(const ProductIntegrityMonitorRule& rule);
// Fills a newly built product rule from a compatible rule.
void ConvertSimRuleBack(const SystemIntegrityMonitor::FileAndRegistryMonitorRule& rule,
                        ProductIntegrityMonitorRule& out);

// The file-only view: id, name, enabled, severity and the included and excluded paths of the
// file scope. The registry scope, principals, hash mode, masks and deny flag are not read.
FileIntegrityMonitor::Rule ConvertFimRule(const ProductIntegrityMonitorRule& rule);
// Fills a product rule with what the file-only view carries (id, name, enabled, severity and
// the file scope's included and excluded paths); every other part of out stays as it is.
void ConvertFimRuleBack(const FileIntegrityMonitor::Rule& rule, ProductIntegrityMonitorRule& out);

// The file-only rules written over the product's list, in their order. A rule updates the
// stored rule of the same id (rules sharing an id are paired in order), which keeps what the
// file-only view does not show: its registry scope, trusted principals, hash mode, masks and
// deny flag. A rule without a stored rule of its id is built with the defaults. Stored rules
// that no rule names are dropped. A rule that does not convert leaves the product's list as it
// was.
void UpdateFimRules(cVector<ProductIntegrityMonitorRule>& target,
                    const zul::types::vector_t<FileIntegrityMonitor::Rule>& rules);

// Every rule written over the product's list whole, in its order (ConvertSimRuleBack). A rule
// that updates a stored rule of its id (paired as UpdateFimRules pairs them) keeps the stored
// bits of each modification mask that no modification flag stands for; a new rule has them
// clear. A rule that does not convert leaves the product's list as it was.
void UpdateSimRules(cVector<ProductIntegrityMonitorRule>& target,
                    const zul::types::vector_t<SystemIntegrityMonitor::FileAndRegistryMonitorRule>& rules);

// Every rule of the list, in order, built in place in a new list that then replaces the
// product's list. A rule that does not convert leaves the product's list as it was.
template <class Rule, class ConvertBack>
void ReplaceRules(cVector<ProductIntegrityMonitorRule>& target, const zul::types::vector_t<Rule>& rules,
                  ConvertBack convertBack) {
    cVector<ProductIntegrityMonitorRule> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(rules.size())));
    for (const Rule& rule : rules) {
        ThrowIfFailed(built.emplace_back());
        convertBack(rule, built[built.size() - 1]);
    }
    AssignList(target, built);
}

}  // namespace pex_settings_compatibility::integrity_rules
