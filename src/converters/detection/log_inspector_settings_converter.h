#pragma once
// The converter of the settings kind "LogInspector" (0xfe21e425): the built-in detections over
// the system's event logs and the custom rules.
#include <vector>

#include "converters/common/product_text.h"
#include "converters/converter_support.h"
#include "schema/gen/schema/integrity_monitoring.h"

struct ProductLogInspectorCustomRule;
template <class T>
class cVector;
class cStringObj;

namespace pex_settings_compatibility {

class LogInspectorSettingsConverter {
public:
    using Settings = LogInspector::Settings;

    // Reads the profile through the storage's reading access. Nothing of a default-constructed
    // structure reaches the result: the three ready-made custom rules never appear.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile through the modifying access; never saves. The product's
    // predefined rules afterwards hold exactly the given values and flags.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static LogInspector::CustomRule ConvertCustomRule(const ProductLogInspectorCustomRule& rule);
    static void ConvertCustomRuleBack(const LogInspector::CustomRule& rule, ProductLogInspectorCustomRule& out);
    static zul::types::vector_t<zul::string16_t> ConvertStringList(const cVector<cStringObj>& list);
    // A text with a zero character is refused naming field, the list out is assigned to, and the
    // element's index.
    static void ConvertStringListBack(const PolicyValue<zul::types::vector_t<zul::string16_t>>& list,
                                      cVector<cStringObj>& out, const TextField& field);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"LogInspector", "log_inspector", true}});
    }
};
PEX_SETTINGS_KIND_OF(LogInspectorSettingsConverter);

}  // namespace pex_settings_compatibility
