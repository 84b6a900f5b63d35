#include "schema/log_inspector_defaults.h"

namespace pex_settings_compatibility::LogInspector {

PolicyValue<zul::types::vector_t<CustomRule>> MakeDefaultCustomRules() {
    return CustomRules{}.rules;
}

}  // namespace pex_settings_compatibility::LogInspector
