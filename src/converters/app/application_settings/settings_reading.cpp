/*
 * Builds the compatible structure from the storage: the product record is fetched and checked, the
 * optional trusted zone switches are read, and ReadAreas fills the rest. This order decides which
 * failure the caller sees when several apply. The tracer is looked up only before the areas, since
 * nothing earlier uses it.
 */
#include "converters/app/application_settings/settings_reading.h"

#include <cstdint>

#include "bridge/tessel/record.h"
#include "converters/app/application_settings/application_settings_areas.h"
#include "converters/app/application_settings/trusted_zone_switches.h"
#include "converters/common/converter_toolkit.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/application.h"
#include "zul/exceptions.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"

namespace pex_settings_compatibility::app_settings {

namespace {


constexpr char kSourceFile[] = "compatibility_layer/sources/lib/converters/application_settings_converter";
constexpr std::int32_t kProductCheckLine = 41;
constexpr std::int32_t kTrustedZoneCheckLine = 49;
constexpr char kProductProfile[] = "Product";
constexpr char kTrustedZoneProfile[] = "TrustedZoneTask";

}  // namespace

ApplicationSettings::Settings ReadApplicationSettings(ISettingsStorage& storage, zul::IServiceLocator* serviceLocator) {
    // Indexing through a const reference selects the const access to the storage, so the records
    // are reached as read-only.
    const ISettingsStorage& reader = storage;
    const ProductSettings* product = tessel::RecordCast<ProductSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kProductProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kProductCheckLine, product != nullptr);

    // Value-initialised, so the trusted zone switches hold their defaults when that profile is
    // missing.
    ApplicationSettings::Settings out{};
    const zul::string8_t zoneName(kTrustedZoneProfile);
    if (reader.HasProfile(zoneName)) {
        const TrustedZoneSettings* zone = tessel::RecordCast<TrustedZoneSettings>(
            static_cast<const zul::SerializableObject*>(reader[zoneName].m_data.settings()));
        ZUL_CHECK_AT(kSourceFile, kTrustedZoneCheckLine, zone != nullptr);
        ReadRows(kTrustedZoneSwitchRows, RecordFields(*zone), out);
    }

    zul::interface_ptr_t<zul::ITracer> tracer;
    // Tracing is optional: without a locator, or when the lookup fails, the pointer is reset and
    // the read goes on without a trace.
    if (!serviceLocator || zul::Failed(serviceLocator->GetInterface(zul::ITracer::kIid, 0, tracer.put()))) tracer.reset();
    // The areas get a borrowed pointer. The local tracer holds the interface only until this
    // function returns, so they must not keep it.
    ReadAreas(*product, tracer.empty() ? nullptr : tracer.get(), out);
    return out;
}

}  // namespace pex_settings_compatibility::app_settings
