#include "converters/detection/file_integrity_monitor_policy_settings_converter.h"

#include <cstdint>
#include <utility>

#include "bridge/settings_helper.h"
#include "converters/common/converter_toolkit.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "manager/restricted_settings_storage.h"
#include "product/detection/integrity_records.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

using Traits = ConverterTraits<FileIntegrityMonitorPolicySettingsConverter>;

constexpr char kSourceFile[] = "file_integrity_monitor_settings_converter";
constexpr char kMonitorProfile[] = "SystemIntegrityMonitor";
constexpr std::int32_t kMonitorTypeCheckLine = 157;

FileIntegrityMonitor::Settings ReadFromMonitor(const ISettingsStorage& reader) {
    const cTmProfileData& data = reader[zul::string8_t(kMonitorProfile)].m_data;
    const ProductSystemIntegrityMonitorSettings* settings = tessel::RecordCast<ProductSystemIntegrityMonitorSettings>(
        static_cast<const zul::SerializableObject*>(data.settings()));
    ZUL_CHECK_AT(kSourceFile, kMonitorTypeCheckLine, settings != nullptr);
    const ProductFileAndRegistryMonitoringSettings& files = settings->m_onAccessScope.m_fileAndRegistry;

    FileIntegrityMonitor::Settings out{};
    const PolicyValue<bool_t> profileEnabled = ReadProfileEnabled(data);
    out.rules.mandatory = profileEnabled.mandatory;
    out.rules.locked = profileEnabled.locked;
    out.rules.value.reserve(files.m_rules.size());
    for (const ProductIntegrityMonitorRule& rule : files.m_rules) {
        if (rule.m_fileScope.m_includes.empty()) continue;
        out.rules.value.push_back(integrity_rules::ConvertFimRule(rule));
    }
    const bool on = profileEnabled.value && settings->m_onAccessMonitoringEnabled != 0 && files.m_enabled != 0;
    out.enabled = {static_cast<bool_t>(on), profileEnabled.mandatory, profileEnabled.locked};
    return out;
}

}  // namespace

zul::anydescrptr_t GetSettingsFunctor<Traits>::Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage) {
    zul::anydescrptr_t result = compatibility_layer::CreateSettingsObject(serviceLocator, Traits::SettingsId);
    RestrictedSettingsStorage view(FileIntegrityMonitorPolicySettingsConverter::GetDependentProfiles(), storage);
    FileIntegrityMonitorPolicySettingsConverter converter = Traits::MakeConverter(serviceLocator);
    FileIntegrityMonitor::Settings read = view.HasProfile(zul::string8_t(kMonitorProfile))
                                              ? ReadFromMonitor(view)
                                              : converter.GetSettings(view);
    // The created object is of the kind's root type: it was made from the descriptor of its serid.
    auto& target = *static_cast<FileIntegrityMonitor::Settings*>(result.get());
    target.enabled = read.enabled;
    target.rules = std::move(read.rules);
    return result;
}

}  // namespace pex_settings_compatibility
