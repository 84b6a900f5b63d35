#pragma once
// The converter of the settings kind "FileIntegrityMonitor" (0x2e90d23d).
// The policy chains' converter of the kind: it applies as the plain converter does and adds
// the system integrity monitor's profile; its reading is written into its own functor.
#include <vector>

#include "converters/converter_support.h"
#include "converters/detection/file_integrity_monitor_settings_converter.h"

namespace pex_settings_compatibility {

class FileIntegrityMonitorPolicySettingsConverter : public FileIntegrityMonitorSettingsConverter {
public:
    using FileIntegrityMonitorSettingsConverter::FileIntegrityMonitorSettingsConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"FileIntegrityMonitor", "file_integrity_monitor", true}, {"SystemIntegrityMonitor", "sim", false}});
    }
};
PEX_SETTINGS_KIND_OF(FileIntegrityMonitorPolicySettingsConverter);

}  // namespace pex_settings_compatibility
