#include "converters/detection/file_integrity_monitor_policy_settings_converter.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "bridge/settings_helper.h"
#include "converters/common/converter_toolkit.h"
#include "converters/detection/integrity_monitor_rules.h"
#include "kinds/restricted_settings_storage.h"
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

bool SameFlags(const auto& a, const auto& b) {
    return a.mandatory.Byte() == b.mandatory.Byte() && a.locked.Byte() == b.locked.Byte();
}

bool SameTexts(const zul::types::vector_t<zul::string16_t>& a, const zul::types::vector_t<zul::string16_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i]) != 0) return false;
    return true;
}

bool SameRule(const FileIntegrityMonitor::Rule& a, const FileIntegrityMonitor::Rule& b) {
    return a.id.compare(b.id) == 0 && a.name.compare(b.name) == 0 && a.enabled.Byte() == b.enabled.Byte() &&
           a.severity == b.severity && SameTexts(a.scope, b.scope) && SameTexts(a.exclusions, b.exclusions);
}

// Value and flags alike, byte for byte: only the very structure the policy reading gives counts.
bool SameSettings(const FileIntegrityMonitor::Settings& a, const FileIntegrityMonitor::Settings& b) {
    if (a.enabled.value.Byte() != b.enabled.value.Byte() || !SameFlags(a.enabled, b.enabled)) return false;
    if (!SameFlags(a.rules, b.rules) || a.rules.value.size() != b.rules.value.size()) return false;
    for (std::size_t i = 0; i < a.rules.value.size(); ++i)
        if (!SameRule(a.rules.value[i], b.rules.value[i])) return false;
    return true;
}

}  // namespace

void FileIntegrityMonitorPolicySettingsConverter::ApplySettings(const Settings& settings, ISettingsStorage& storage) {
    // While the monitor's profile exists the policy reading shows the monitor's rules, not this
    // kind's own profile: handing that very reading back changes nothing, so the own profile
    // (which the reading never showed) is left as it is rather than replaced by the monitor's
    // rules. Any other structure is written as the plain converter writes it.
    const ISettingsStorage& reader = storage;
    if (reader.HasProfile(zul::string8_t(kMonitorProfile)) && SameSettings(settings, ReadFromMonitor(reader))) return;
    FileIntegrityMonitorSettingsConverter::ApplySettings(settings, storage);
}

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
