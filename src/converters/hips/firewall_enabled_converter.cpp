#include "converters/hips/firewall_enabled_converter.h"

#include "converters/common/converter_toolkit.h"
#include "converters/hips/hips_profiles.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility {

Hips::EnabledSettings FirewallEnabledConverter::GetSettings(ISettingsStorage& storage) {
    Settings out{};
    if (const cTmProfileData* data = hips::FindProfileForReading(storage, hips::kFirewallProfile)) {
        out.enabled = ReadProfileEnabled(*data);
    }
    return out;
}

void FirewallEnabledConverter::ApplySettings(const Settings& settings, ISettingsStorage& storage) {
    cTmProfileData* data = hips::FindProfileForChange(storage, hips::kFirewallProfile);
    if (!data) return;
    WriteProfileEnabled(*data, settings.enabled.value, settings.enabled.mandatory, settings.enabled.locked);
}

}  // namespace pex_settings_compatibility
