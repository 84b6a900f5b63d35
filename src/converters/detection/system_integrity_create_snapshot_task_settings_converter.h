#pragma once
// The converter of the settings kind "SystemIntegrityCreateSnapshotTask" (0x1f85112e).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class SystemIntegrityCreateSnapshotTaskSettingsConverter
    : public ServiceLocatorConverter,
      public ConversionNotBuiltYet<SystemIntegrityMonitor::CreateSnapshotTask> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"SystemIntegrityCreateSnapshotTask", "sim_create_snapshot", true}});
    }
};
PEX_SETTINGS_KIND_OF(SystemIntegrityCreateSnapshotTaskSettingsConverter);

}  // namespace pex_settings_compatibility
