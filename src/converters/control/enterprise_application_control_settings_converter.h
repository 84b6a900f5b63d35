#pragma once
// The converter of the settings kind "EntAppControl" (0xb96f0d22).
//
// The product keeps one allow list and one category list. Reading splits the allow list: the
// system rules of a category other than the two listed system categories become predefined
// rules, each with its category taken out of the category list; the rest of the category list
// is the custom categories. Applying merges them back: allow list = listed-category system
// rules, the other system rules, then the user rules; category list = the predefined rules'
// categories, then the custom ones.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/application_web_control.h"

namespace pex_settings_compatibility {

class EnterpriseApplicationControlSettingsConverter {
public:
    using Settings = EnterpriseApplicationControl::Settings;

    // Reads "EntAppControl" through the storage's reading access. A missing settings record, an
    // enumeration value without a row, a SID text that is no SID and fewer product categories
    // than the predefined rules name fail with an exception.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into "EntAppControl" through the modifying access; never saves. A failure leaves
    // what was written so far in the loaded profile (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"EntAppControl", "appctl", true}});
    }
};
PEX_SETTINGS_KIND_OF(EnterpriseApplicationControlSettingsConverter);

}  // namespace pex_settings_compatibility
