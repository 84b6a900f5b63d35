/*
 * Looks up the product and trusted zone records in the storage, checks their types and writes the
 * compatible structure into them in place. Both records are checked before the first field is
 * written, so a record of the wrong type changes nothing. The trusted zone switches go first, and
 * ApplyAreas then writes the product record.
 */
#include "converters/app/application_settings/settings_applying.h"

#include <cstdint>

#include "bridge/tessel/record.h"
#include "converters/app/application_settings/application_settings_areas.h"
#include "converters/app/application_settings/trusted_zone_switches.h"
#include "converters/common/converter_toolkit.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/application.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::app_settings {

namespace {

// The checks below are given this path and these numbers as their position, so moving code here
// does not change what they are passed.
constexpr char kSourceFile[] = "compatibility_layer/sources/lib/converters/application_settings_converter";
constexpr std::int32_t kProductCheckLine = 1062;
constexpr std::int32_t kTrustedZoneCheckLine = 1070;
constexpr char kProductProfile[] = "Product";
constexpr char kTrustedZoneProfile[] = "TrustedZoneTask";

}  // namespace

void ApplyApplicationSettings(const ApplicationSettings::Settings& in, ISettingsStorage& storage) {
    ProductSettings* product = tessel::RecordCast<ProductSettings>(
        static_cast<zul::SerializableObject*>(storage[zul::string8_t(kProductProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kProductCheckLine, product != nullptr);

    const zul::string8_t zoneName(kTrustedZoneProfile);
    // Tells a missing profile, which is allowed, from one that is present but holds another record
    // type, which fails the check.
    if (storage.HasProfile(zoneName)) {
        TrustedZoneSettings* zone = tessel::RecordCast<TrustedZoneSettings>(
            static_cast<zul::SerializableObject*>(storage[zoneName].m_data.settings()));
        ZUL_CHECK_AT(kSourceFile, kTrustedZoneCheckLine, zone != nullptr);
        // A later failure in ApplyAreas does not undo these switches.
        ApplyRows(kTrustedZoneSwitchRows, in, RecordFieldsToWrite(*zone));
    }

    ApplyAreas(in, *product);
}

}  // namespace pex_settings_compatibility::app_settings
