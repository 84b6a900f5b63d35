#pragma once
// The application settings over the host stand-in's task manager: the "Product" and
// "TrustedZoneTask" profiles of one request, read and applied through the converter's functors
// or straight through its reading and applying.
#include "converters/app/application_settings/settings_applying.h"
#include "converters/app/application_settings/settings_reading.h"
#include "converters/app/application_settings_converter.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/application.h"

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

    // The apply straight through the converter, over a store that is saved only when it
    // succeeded; its failure passes on unchanged.
    void ApplyDirect(const Settings& settings) {
        auto store = StoreFor<Converter>();
        pex::app_settings::ApplyApplicationSettings(settings, *store);
        store->SaveChanges();
    }

    const ProductSettings& StoredProduct() {
        const auto* record = tessel::RecordCast<ProductSettings>(
            static_cast<const zul::SerializableObject*>(DataOf("Product").settings()));
        EXPECT_NE(record, nullptr);
        return *record;
    }
    const TrustedZoneSettings& StoredZone() {
        const auto* record = tessel::RecordCast<TrustedZoneSettings>(
            static_cast<const zul::SerializableObject*>(DataOf("TrustedZoneTask").settings()));
        EXPECT_NE(record, nullptr);
        return *record;
    }
};

}  // namespace threat_test
