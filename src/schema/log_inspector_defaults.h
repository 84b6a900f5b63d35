#pragma once
// The log inspector's ready-made custom rules, as the converter and the default construction of
// LogInspector::CustomRules both need them.
#include "schema/gen/schema/integrity_monitoring.h"

namespace pex_settings_compatibility::LogInspector {

// The three default custom rules, both flags false. The rules themselves are written once, as the
// default of CustomRules::rules in the definition file; this hands out that same value.
PolicyValue<zul::types::vector_t<CustomRule>> MakeDefaultCustomRules();

}  // namespace pex_settings_compatibility::LogInspector
