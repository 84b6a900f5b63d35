/*
 * Converts the system integrity monitor record to and from its settings form, mostly through row
 * tables that pair a settings member with a record member and serve both directions. Reading takes
 * the root switches, then both scopes through ReadScope, then the monitoring mode; applying keeps
 * that order and uses WriteScope. The rule lists and the mode fit no row and stay code. Each
 * direction first checks the record's type, before a field is read or written.
 */
#include "converters/detection/system_integrity_monitor_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "product/detection/integrity_records.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace SIM = SystemIntegrityMonitor;
using ProductOptions = app_ctrl::integrity_monitor::Options;

// Source name and line numbers handed to the record checks. The numbers are plain constants, so
// they do not follow edits of this file.
constexpr char kSourceFile[] = "system_integrity_monitor_settings_converter";
constexpr char kProfileName[] = "SystemIntegrityMonitor";
constexpr std::int32_t kReadTypeCheckLine = 214;
constexpr std::int32_t kApplyTypeCheckLine = 262;

// Used in both directions: options 3 read as mode 1, and mode 1 is written as options 3. Options 1
// and 2 have no rule, so an on-access scope holding them fails the read.
constexpr ConversionRule<ProductOptions, SIM::MonitoringMode> kMonitoringModeRules[] = {
    {ProductOptions{0}, SIM::MonitoringMode{0}},
    {ProductOptions{3}, SIM::MonitoringMode{1}},
};

using ProductMonitor = ProductSystemIntegrityMonitorSettings;

// The root's switches; the two scopes follow, each its rows and then its rules, and last the mode.
constexpr FieldRows kRootRows{
    ProfileEnabledRow{&SIM::Settings::enabled},
    SwitchRow{&SIM::Settings::onAccessMonitoringEnabled, &ProductMonitor::m_onAccessMonitoringEnabled},
    SwitchRow{&SIM::Settings::useOnDemandScope, &ProductMonitor::m_useOnDemandScope},
};

// The plain fields of one scope, each part an embedded record with its own bits. The file and
// registry switch is kept in two words and read from the first.
constexpr FieldRows kScopeRows{
    EmbeddedRecordRows{&ProductIntegrityMonitorScope::m_device, FieldRows{
        CompatPartRows{&SIM::IntegrityMonitorScope::deviceMonitoringSettings, FieldRows{
            SwitchRow{&SIM::DeviceMonitoringSettings::enabled, &ProductDeviceMonitoringSettings::m_enabled},
            EnumRow{&SIM::DeviceMonitoringSettings::severity, &ProductDeviceMonitoringSettings::m_severity,
                    integrity_rules::kEventSeverityRules},
        }},
    }},
    EmbeddedRecordRows{&ProductIntegrityMonitorScope::m_fileAndRegistry, FieldRows{
        CompatPartRows{&SIM::IntegrityMonitorScope::fileAndRegistryMonitoringSettings, FieldRows{
            TwinSwitchRow{&SIM::FileAndRegistryMonitoringSettings::enabled,
                          &ProductFileAndRegistryMonitoringSettings::m_enabled,
                          &ProductFileAndRegistryMonitoringSettings::m_enabledCopy},
        }},
    }},
};

// A scope's rows, then its rules (a list).
SIM::IntegrityMonitorScope ReadScope(const ProductIntegrityMonitorScope& scope) {
    SIM::IntegrityMonitorScope out{};
    ReadRows(kScopeRows, RecordFields(scope), out);
    const ProductFileAndRegistryMonitoringSettings& files = scope.m_fileAndRegistry;
    auto& rules = out.fileAndRegistryMonitoringSettings.rules;
    rules.value.reserve(files.m_rules.size());
    for (const ProductIntegrityMonitorRule& rule : files.m_rules) {
        rules.value.push_back(integrity_rules::ConvertSimRule(rule));
    }
    // The list's flags are looked up in the embedded file-and-registry record, which owns the
    // list, and not in the scope around it.
    TakeFlags(rules, files, files.m_rules);
    return out;
}

void WriteScope(const SIM::IntegrityMonitorScope& in, ProductIntegrityMonitorScope& scope) {
    ApplyRows(kScopeRows, in, RecordFieldsToWrite(scope));
    ProductFileAndRegistryMonitoringSettings& files = scope.m_fileAndRegistry;
    const SIM::FileAndRegistryMonitoringSettings& filesIn = in.fileAndRegistryMonitoringSettings;
    // The update is given the record's present rules along with the new ones, unlike the read,
    // which fills a fresh list. The flags follow, again on the embedded record.
    integrity_rules::UpdateSimRules(files.m_rules, filesIn.rules.value);
    SetFlags(files, files.m_rules, filesIn.rules);
}

}  // namespace

SIM::Settings SystemIntegrityMonitorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference picks the const lookup, which keeps a read from creating or marking the
    // profile.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& s = SettingsRecord<ProductSystemIntegrityMonitorSettings>(
        data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadTypeCheckLine));

    Settings out{};
    ReadRows(kRootRows, ProfileFields(data, s), out);
    out.onAccessScope = ReadScope(s.m_onAccessScope);
    out.onDemandScope = ReadScope(s.m_onDemandScope);
    // The mode is one value written into both scopes' options; the on-demand scope's are not read.
    const ProductIntegrityMonitorScope& onAccess = s.m_onAccessScope;
    // The flags belong to the m_options field, the value comes from the rule table.
    out.monitoringMode = ReadFlagged(onAccess, onAccess.m_options,
                                     ConvertEnum(kMonitoringModeRules, ProductOptions{onAccess.m_options}));
    return out;
}

void SystemIntegrityMonitorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& s = SettingsRecord<ProductSystemIntegrityMonitorSettings>(
        data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyTypeCheckLine));

    ApplyRows(kRootRows, in, ProfileFieldsToWrite(data, s));
    WriteScope(in.onAccessScope, s.m_onAccessScope);
    WriteScope(in.onDemandScope, s.m_onDemandScope);
    // Converted once, before either options word is written, so a mode that fails to convert
    // leaves both words alone, though the rows and scopes above are already written. Mode 1 puts 3
    // into both scopes with the same flags, so the on-access word alone is enough for the next
    // read.
    const std::uint32_t options = ConvertEnum(kMonitoringModeRules, in.monitoringMode.value);
    WriteField(s.m_onAccessScope, s.m_onAccessScope.m_options, options, in.monitoringMode);
    WriteField(s.m_onDemandScope, s.m_onDemandScope.m_options, options, in.monitoringMode);
}

}  // namespace pex_settings_compatibility
