/*
 * Converts the EDR settings between the compatible form and the product's profiles. Reading and
 * applying share one row table over the "Edr" profile and its settings record, so a field added to
 * the table takes part in both. When the "EdrCalivar" profile exists, both directions also require
 * a valid record in "Killchain", though only the apply changes that profile. The apply writes EDR
 * first and the kill chain after it.
 */
#include "converters/detection/edr_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/detection/edr_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "edr_settings_converter";
constexpr char kEdrProfile[] = "Edr";
constexpr char kCalivarProfile[] = "EdrCalivar";
constexpr char kKillchainProfile[] = "Killchain";
// Fixed labels for the checks below; they do not follow the lines of this file.
constexpr std::int32_t kReadEdrLine = 58;
constexpr std::int32_t kReadKillchainLine = 71;
constexpr std::int32_t kApplyEdrLine = 96;
constexpr std::int32_t kApplyKillchainLine = 117;
constexpr char kNoEdrSettings[] = "Failed to get Edr task settings";
constexpr char kNoKillchainSettings[] = "Failed to get Killchain task settings";

bool HasCalivar(const ISettingsStorage& storage) { return storage.HasProfile(zul::string8_t(kCalivarProfile)); }

// Only reports the missing profile. It returns nothing to test, and both callers go on to open
// "Edr" themselves.
void ReportMissingEdr(const ISettingsStorage& storage) {
    ZUL_ASSERT_TEXT(storage.HasProfile(zul::string8_t(kEdrProfile)), "storage.HasProfile(\"Edr\")");
}

// The fields in the order of writing; the cloud sandbox is an embedded record with its own bits.
constexpr FieldRows kRows{
    ProfileEnabledRow{&Edr::Settings::enabled},
    CompatPartRows{&Edr::Settings::cloudSandboxSettings, FieldRows{
        EmbeddedRecordRows{&ProductEdrSettings::m_cloudSandbox, FieldRows{
            SwitchRow{&Edr::CloudSandboxSettings::enabled, &ProductCloudSandboxSettings::m_enabled},
        }},
    }},
    SwitchRow{&Edr::Settings::enabledExtendedIocScan, &ProductEdrSettings::m_extendedIocScan},
};

}  // namespace

Edr::Settings EdrSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    ReportMissingEdr(reader);
    // The edition's profile is opened only to take part in the request.
    if (HasCalivar(reader)) static_cast<void>(reader[zul::string8_t(kCalivarProfile)]);
    const cTmProfileData& data = reader[zul::string8_t(kEdrProfile)].m_data;
    // The cast to a const pointer keeps the reading path on a read-only view of the record.
    const ProductEdrSettings* edr =
        tessel::RecordCast<ProductEdrSettings>(static_cast<const zul::SerializableObject*>(data.settings()));
    // Has to come before the dereference below, as the cast gives null when the settings are not
    // an EDR record.
    ZUL_CHECK_AT(kSourceFile, kReadEdrLine, edr != nullptr) << kNoEdrSettings;
    const ProductEdrSettings& s = *edr;

    Settings out{};
    ReadRows(kRows, ProfileFields(data, s), out);
    if (HasCalivar(reader)) {
        // The kill chain's record is only checked for its type; no value of it goes into the
        // result.
        const ProductKillchainSettings* killchain = tessel::RecordCast<ProductKillchainSettings>(
            static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kKillchainProfile)].m_data.settings()));
        ZUL_CHECK_AT(kSourceFile, kReadKillchainLine, killchain != nullptr) << kNoKillchainSettings;
    }
    return out;
}

void EdrSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    ReportMissingEdr(storage);
    // Unlike in the read, the edition's profile is opened here through the modifying access.
    if (HasCalivar(storage)) static_cast<void>(storage[zul::string8_t(kCalivarProfile)]);
    cTmProfileData& data = storage[zul::string8_t(kEdrProfile)].m_data;
    ProductEdrSettings* edr = tessel::RecordCast<ProductEdrSettings>(data.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyEdrLine, edr != nullptr) << kNoEdrSettings;
    ProductEdrSettings& s = *edr;

    // The EDR values are already written when the kill chain is checked below, so a failure there
    // leaves the loaded profiles half updated and they must not be saved.
    ApplyRows(kRows, in, ProfileFieldsToWrite(data, s));
    // The kill chain's profile, when the edition has one, takes the same enabled state; it is not
    // read back.
    if (!HasCalivar(storage)) return;
    cTmProfileData& killchainData = storage[zul::string8_t(kKillchainProfile)].m_data;
    ZUL_CHECK_AT(kSourceFile, kApplyKillchainLine,
                 tessel::RecordCast<ProductKillchainSettings>(killchainData.settings()) != nullptr)
        << kNoKillchainSettings;
    // The mandatory and locked flags go along with the value, so the kill chain gets the same
    // policy state as EDR. For example, an enabled and locked EDR gives an enabled and locked kill
    // chain.
    WriteProfileEnabled(killchainData, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
}

}  // namespace pex_settings_compatibility
