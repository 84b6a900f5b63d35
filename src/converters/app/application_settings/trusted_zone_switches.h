#pragma once
// The two switches of the application settings that the "TrustedZoneTask" record carries, as
// rows over that record for both directions. Each keeps its stored byte (a 2 reads as set and is
// written back as 2), with the flags of its own byte.
#include "converters/common/field_rows.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

inline constexpr FieldRows kTrustedZoneSwitchRows{
    CompatPartRows{&ApplicationSettings::Settings::operatingMode,
                   FieldRows{StoredByteRow{&ApplicationSettings::OperatingMode::enableAdvancedDisinfection,
                                           &TrustedZoneSettings::m_advancedDisinfection}}},
    CompatPartRows{&ApplicationSettings::Settings::performance,
                   FieldRows{StoredByteRow{&ApplicationSettings::Performance::concedeResources,
                                           &TrustedZoneSettings::m_concedeResources}}},
};

}  // namespace pex_settings_compatibility::app_settings
