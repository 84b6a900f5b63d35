#pragma once
// The converter of the settings kind "FileIntegrityMonitor" (0x2e90d23d).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class FileIntegrityMonitorSettingsConverter : public ServiceLocatorConverter,
                                              public ConversionNotBuiltYet<FileIntegrityMonitor::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"FileIntegrityMonitor", "file_integrity_monitor", true}});
    }
};
PEX_SETTINGS_KIND_OF(FileIntegrityMonitorSettingsConverter);

}  // namespace pex_settings_compatibility
