#pragma once
// The converter of the settings kind "FileIntegrityMonitor" (0x2e90d23d) for the policy
// chains: it applies as the plain converter does (into "FileIntegrityMonitor") and adds the
// system integrity monitor's profile, from which its reading functor takes the rules when that
// profile exists. An applied policy therefore does not read back while "SystemIntegrityMonitor"
// exists; peers rely on this reading.
#include <vector>

#include "converters/converter_support.h"
#include "converters/detection/file_integrity_monitor_settings_converter.h"
#include "kinds/converter_traits.h"
#include "kinds/get_settings_functor.h"
#include "meta/any_ptr.h"

namespace pex_settings_compatibility {

class FileIntegrityMonitorPolicySettingsConverter : public FileIntegrityMonitorSettingsConverter {
public:
    using FileIntegrityMonitorSettingsConverter::FileIntegrityMonitorSettingsConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"FileIntegrityMonitor", "file_integrity_monitor", true}, {"SystemIntegrityMonitor", "sim", false}});
    }
    // As the plain converter writes, but for the one structure that the policy reading gives
    // while "SystemIntegrityMonitor" exists: an unchanged apply of that reading writes nothing.
    // Throws what that reading throws over a bad monitor profile.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);
};
PEX_SETTINGS_KIND_OF(FileIntegrityMonitorPolicySettingsConverter);

// With "SystemIntegrityMonitor" present: its enabled state (on only when on-access monitoring
// and file-and-registry monitoring are on too) and the file view of its on-access rules, a rule
// without included paths left out; both values carry the flags of the profile's enabled state,
// and "FileIntegrityMonitor" is not read. Without it: the plain converter's reading. Catches
// nothing: every failure reaches the caller as it was thrown, and nothing made is left behind.
template <>
struct GetSettingsFunctor<ConverterTraits<FileIntegrityMonitorPolicySettingsConverter>> {
    static zul::anydescrptr_t Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage);
};

}  // namespace pex_settings_compatibility
