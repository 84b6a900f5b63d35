/*
 * Each call default-constructs a CustomRules and returns its rules member by value.
 */
#include "schema/log_inspector_defaults.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace pex_settings_compatibility::LogInspector {

PolicyValue<zul::types::vector_t<CustomRule>> MakeDefaultCustomRules() {
    return CustomRules{}.rules;
}

}  // namespace pex_settings_compatibility::LogInspector
