#include "converters/detection/system_integrity_monitor_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "product/detection/integrity_records.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace SIM = SystemIntegrityMonitor;
using ProductOptions = app_ctrl::integrity_monitor::Options;

constexpr char kSourceFile[] = "system_integrity_monitor_settings_converter";
constexpr char kProfileName[] = "SystemIntegrityMonitor";
constexpr std::int32_t kReadTypeCheckLine = 214;
constexpr std::int32_t kApplyTypeCheckLine = 262;

constexpr ConversionRule<ProductOptions, SIM::MonitoringMode> kMonitoringModeRules[] = {
    {ProductOptions{0}, SIM::MonitoringMode{0}},
    {ProductOptions{3}, SIM::MonitoringMode{1}},
};


SIM::IntegrityMonitorScope ReadScope(const ProductIntegrityMonitorScope& scope) {
    SIM::IntegrityMonitorScope out{};
    const ProductDeviceMonitoringSettings& device = scope.m_device;
    out.deviceMonitoringSettings.enabled = ReadSwitchWord(device, device.m_enabled);
    out.deviceMonitoringSettings.severity =
        ReadFlagged(device, device.m_severity, integrity_rules::ConvertEventSeverity(device.m_severity));
    const ProductFileAndRegistryMonitoringSettings& files = scope.m_fileAndRegistry;
    out.fileAndRegistryMonitoringSettings.enabled = ReadSwitchWord(files, files.m_enabled);
    auto& rules = out.fileAndRegistryMonitoringSettings.rules;
    rules.value.reserve(files.m_rules.size());
    for (const ProductIntegrityMonitorRule& rule : files.m_rules) {
        rules.value.push_back(integrity_rules::ConvertSimRule(rule));
    }
    TakeFlags(rules, files, files.m_rules);
    return out;
}

void WriteScope(const SIM::IntegrityMonitorScope& in, ProductIntegrityMonitorScope& scope) {
    ProductDeviceMonitoringSettings& device = scope.m_device;
    const SIM::DeviceMonitoringSettings& deviceIn = in.deviceMonitoringSettings;
    WriteField(device, device.m_enabled, ToWord(deviceIn.enabled.value), deviceIn.enabled);
    WriteField(device, device.m_severity, integrity_rules::ConvertEventSeverity(deviceIn.severity.value),
               deviceIn.severity);
    ProductFileAndRegistryMonitoringSettings& files = scope.m_fileAndRegistry;
    const SIM::FileAndRegistryMonitoringSettings& filesIn = in.fileAndRegistryMonitoringSettings;
    WriteField(files, files.m_enabled, ToWord(filesIn.enabled.value), filesIn.enabled);
    WriteField(files, files.m_enabledCopy, ToWord(filesIn.enabled.value), filesIn.enabled);
    integrity_rules::UpdateSimRules(files.m_rules, filesIn.rules.value);
    SetFlags(files, files.m_rules, filesIn.rules);
}

}  // namespace

SIM::Settings SystemIntegrityMonitorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& s = SettingsRecord<ProductSystemIntegrityMonitorSettings>(
        data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadTypeCheckLine));

    Settings out{};
    out.enabled = ReadProfileEnabled(data);
    out.onAccessMonitoringEnabled = ReadSwitchWord(s, s.m_onAccessMonitoringEnabled);
    out.useOnDemandScope = ReadSwitchWord(s, s.m_useOnDemandScope);
    out.onAccessScope = ReadScope(s.m_onAccessScope);
    out.onDemandScope = ReadScope(s.m_onDemandScope);
    // The on-demand scope's options are not read: both scopes are written with one mode.
    const ProductIntegrityMonitorScope& onAccess = s.m_onAccessScope;
    out.monitoringMode = ReadFlagged(onAccess, onAccess.m_options,
                                     ConvertEnum(kMonitoringModeRules, ProductOptions{onAccess.m_options}));
    return out;
}

void SystemIntegrityMonitorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& s = SettingsRecord<ProductSystemIntegrityMonitorSettings>(
        data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyTypeCheckLine));

    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    WriteField(s, s.m_onAccessMonitoringEnabled, ToWord(in.onAccessMonitoringEnabled.value),
               in.onAccessMonitoringEnabled);
    WriteField(s, s.m_useOnDemandScope, ToWord(in.useOnDemandScope.value), in.useOnDemandScope);
    WriteScope(in.onAccessScope, s.m_onAccessScope);
    WriteScope(in.onDemandScope, s.m_onDemandScope);
    const std::uint32_t options = ConvertEnum(kMonitoringModeRules, in.monitoringMode.value);
    WriteField(s.m_onAccessScope, s.m_onAccessScope.m_options, options, in.monitoringMode);
    WriteField(s.m_onDemandScope, s.m_onDemandScope.m_options, options, in.monitoringMode);
}

}  // namespace pex_settings_compatibility
