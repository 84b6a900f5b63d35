#include "converters/app/application_settings/settings_applying.h"

#include <cstdint>

#include "bridge/tessel/record.h"
#include "converters/app/application_settings/application_settings_areas.h"
#include "converters/common/converter_toolkit.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/application.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::app_settings {

namespace {

constexpr char kSourceFile[] = "compatibility_layer/sources/lib/converters/application_settings_converter";
constexpr std::int32_t kProductCheckLine = 1062;
constexpr std::int32_t kTrustedZoneCheckLine = 1070;
constexpr char kProductProfile[] = "Product";
constexpr char kTrustedZoneProfile[] = "TrustedZoneTask";

// The compatible byte as it is held: the trusted zone keeps it unchanged.
std::uint8_t RawByte(const bool_t& value) { return value.Byte(); }

}  // namespace

void ApplyApplicationSettings(const ApplicationSettings::Settings& in, ISettingsStorage& storage) {
    ProductSettings* product = tessel::RecordCast<ProductSettings>(
        static_cast<zul::SerializableObject*>(storage[zul::string8_t(kProductProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kProductCheckLine, product != nullptr);

    const zul::string8_t zoneName(kTrustedZoneProfile);
    if (storage.HasProfile(zoneName)) {
        TrustedZoneSettings* zone = tessel::RecordCast<TrustedZoneSettings>(
            static_cast<zul::SerializableObject*>(storage[zoneName].m_data.settings()));
        ZUL_CHECK_AT(kSourceFile, kTrustedZoneCheckLine, zone != nullptr);
        const auto& disinfection = in.operatingMode.enableAdvancedDisinfection;
        WriteField(*zone, zone->m_advancedDisinfection, RawByte(disinfection.value), disinfection);
        const auto& concede = in.performance.concedeResources;
        WriteField(*zone, zone->m_concedeResources, RawByte(concede.value), concede);
    }

    ApplyAreas(in, *product);
}

}  // namespace pex_settings_compatibility::app_settings
