#pragma once
// The application settings' reading over the host stand-in's task manager: the "Product" and
// "TrustedZoneTask" profiles of one request, read through the reading the converter will answer
// with once every area is read.
#include "converters/app/application_settings/settings_reading.h"
#include "converters/app/application_settings_converter.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "threat_scan_fixture.h"

namespace threat_test {

class AppSettingsTest : public ThreatScanTest {
protected:
    using Converter = pex::ApplicationSettingsConverter;
    using Settings = pex::ApplicationSettings::Settings;

    AppSettingsTest() { host::RegisterTrustedZoneRecords(root); }

    void AddProduct(const ProductSettings& product) { AddScanProfile("Product", "Product", product.object()); }
    void AddTrustedZone(const TrustedZoneSettings& zone) {
        AddScanProfile("TrustedZoneTask", "trusted_zone_task", zone.object());
    }

    Settings ReadSettings() {
        auto store = StoreFor<Converter>();
        return pex::app_settings::ReadApplicationSettings(*store, locator.get());
    }
};

}  // namespace threat_test
