/*
 * Translates one switch and a file-only list of rules to and from a single profile. The switch
 * goes through a row on the profile data, while integrity_rules converts the rules and merges
 * incoming ones with those stored. The list's flags are read from and written to the record that
 * holds it.
 */
#include "converters/detection/file_integrity_monitor_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "product/detection/integrity_records.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "file_integrity_monitor_settings_converter";
constexpr char kProfileName[] = "FileIntegrityMonitor";
// Both checks report the same file name, so the number tells a failed read from a failed apply.
constexpr std::int32_t kReadTypeCheckLine = 92;
constexpr std::int32_t kApplyTypeCheckLine = 119;

// The profile's switch is the one plain field; the rules are a list merged with the stored rules.
constexpr FieldRows kRows{
    ProfileEnabledRow{&FileIntegrityMonitor::Settings::enabled},
};

}  // namespace

FileIntegrityMonitor::Settings FileIntegrityMonitorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const ProductFileIntegrityMonitorSettings* settings = tessel::RecordCast<ProductFileIntegrityMonitorSettings>(
        static_cast<const zul::SerializableObject*>(data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadTypeCheckLine, settings != nullptr);
    const ProductFileAndRegistryMonitoringSettings& files = settings->m_fileAndRegistry;

    Settings out{};
    ReadRows(kRows, ProfileDataFields(data), out);
    out.rules.value.reserve(files.m_rules.size());
    // Rules without file paths are shown too, with an empty scope. Handing the list back then
    // finds their ids and keeps their registry parts.
    for (const ProductIntegrityMonitorRule& rule : files.m_rules) {
        out.rules.value.push_back(integrity_rules::ConvertFimRule(rule));
    }
    TakeFlags(out.rules, files, files.m_rules);
    return out;
}

void FileIntegrityMonitorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    ProductFileIntegrityMonitorSettings* settings =
        tessel::RecordCast<ProductFileIntegrityMonitorSettings>(data.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyTypeCheckLine, settings != nullptr);
    ProductFileAndRegistryMonitoringSettings& files = settings->m_fileAndRegistry;

    ApplyRows(kRows, in, ProfileDataFieldsToWrite(data));
    // A stored rule whose id is missing from the input is dropped. The flags follow the list, so a
    // rule that fails to convert leaves both as they were.
    integrity_rules::UpdateFimRules(files.m_rules, in.rules.value);
    SetFlags(files, files.m_rules, in.rules);
}

}  // namespace pex_settings_compatibility
