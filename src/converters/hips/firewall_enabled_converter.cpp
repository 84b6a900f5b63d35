/*
 * Carries the switch and its flags between the settings and the profile through a single row
 * table. Reading and applying both go through that table, so a row added to it takes effect in
 * both directions.
 */
#include "converters/hips/firewall_enabled_converter.h"

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/hips/hips_profiles.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility {

namespace {

// The firewall profile's own enabled state; its settings record is not used.
constexpr FieldRows kRows{
    ProfileEnabledRow{&Hips::EnabledSettings::enabled},
};

}  // namespace

Hips::EnabledSettings FirewallEnabledConverter::GetSettings(ISettingsStorage& storage) {
    // The braces give every field a value, as ReadRows does not run without a profile.
    Settings out{};
    if (const cTmProfileData* data = hips::FindProfileForReading(storage, hips::kFirewallProfile)) {
        ReadRows(kRows, ProfileDataFields(*data), out);
    }
    return out;
}

void FirewallEnabledConverter::ApplySettings(const Settings& settings, ISettingsStorage& storage) {
    cTmProfileData* data = hips::FindProfileForChange(storage, hips::kFirewallProfile);
    if (!data) return;
    ApplyRows(kRows, settings, ProfileDataFieldsToWrite(*data));
}

}  // namespace pex_settings_compatibility
