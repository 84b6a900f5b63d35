#pragma once
// The converter of the settings kind "WebControl" (0x63e770b7). Every compatible list maps to one
// product list, which applying replaces as a whole.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/application_web_control.h"

namespace pex_settings_compatibility {

class WebControlSettingsConverter {
public:
    using Settings = WebControl::Settings;

    // Reads "WebControl" through the storage's reading access. A missing settings record, an
    // enumeration value without a row and a SID text that is no SID fail with an exception.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into "WebControl" through the modifying access; never saves. A schedule whose data
    // is not 21 bytes fails the apply; a failure leaves what was written so far in the loaded
    // profile (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"WebControl", "webctl", true}});
    }
};
PEX_SETTINGS_KIND_OF(WebControlSettingsConverter);

}  // namespace pex_settings_compatibility
