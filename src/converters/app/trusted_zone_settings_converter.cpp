/*
 * Moves the exclusions structure to or from storage in three steps run in the same order both
 * ways: task profile, certificate storage, EDR exclusions. The first step receives the whole
 * structure, the others just their own member of it.
 */
#include "converters/app/trusted_zone_settings_converter.h"

#include "converters/app/trusted_zone/trusted_zone_profiles.h"

namespace pex_settings_compatibility {

TrustedZoneSettingsConverter::Settings TrustedZoneSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reading = storage;
    Settings settings;
    trusted_zone::ReadTrustedZoneTask(reading, settings);
    trusted_zone::ReadCertificateStorage(reading, settings.scanExclusionsAndTrustedZone.certificateStorage);
    trusted_zone::ReadEdrExclusions(reading, settings.scanExclusionsAndTrustedZone.edrExclusionsSettings);
    return settings;
}

void TrustedZoneSettingsConverter::ApplySettings(const Settings& settings, ISettingsStorage& storage) {
    trusted_zone::ApplyTrustedZoneTask(settings, storage);
    // Nothing here undoes a finished step when a later one throws.
    trusted_zone::ApplyCertificateStorage(settings.scanExclusionsAndTrustedZone.certificateStorage, storage);
    trusted_zone::ApplyEdrExclusions(settings.scanExclusionsAndTrustedZone.edrExclusionsSettings, storage);
}

}  // namespace pex_settings_compatibility
