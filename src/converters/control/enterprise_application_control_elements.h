#pragma once
// The element conversions of application control: one rule with its principals, one category
// with its criteria, one file version, in both directions. They touch no profile and no lock or
// mandatory bit (lists carry their flags as a whole). Enumeration values go through the tables
// of application_control_rules.h; a value without a row throws zul::CheckFailedException and
// ends the whole read or apply.
#include "product/control/application_control_records.h"
#include "schema/gen/schema/application_web_control.h"

namespace pex_settings_compatibility::app_control {

// The state first: a state without a row fails before anything else is converted.
EnterpriseApplicationControl::Rule ConvertRuleToCompatible(const cEntAppControlRule& rule);
// A new rule with its defaults, then every mapped field; its u32 at +152 stays 0.
void ConvertRuleToProduct(const EnterpriseApplicationControl::Rule& rule, cEntAppControlRule& out);

EnterpriseApplicationControl::CustomCategory ConvertCategoryToCompatible(const cEntAppControlCategory& category);
void ConvertCategoryToProduct(const EnterpriseApplicationControl::CustomCategory& category,
                              cEntAppControlCategory& out);

EnterpriseApplicationControl::FileVersion ConvertFileVersionToCompatible(const cEntAppControlFileVersion& version);
void ConvertFileVersionToProduct(const EnterpriseApplicationControl::FileVersion& version,
                                 cEntAppControlFileVersion& out);

}  // namespace pex_settings_compatibility::app_control
