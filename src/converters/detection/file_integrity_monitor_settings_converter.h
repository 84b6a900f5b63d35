#pragma once
// The converter of the settings kind "FileIntegrityMonitor" (0x2e90d23d): the profile's own
// enabled state and the file-only view of the rules kept in the "FileIntegrityMonitor"
// profile's file-and-registry record. Writing replaces the rule list in the given order; a rule
// that updates a stored rule of its id keeps what the file view does not show (registry parts,
// principals, masks, hash mode, deny), a new rule takes the defaults.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace pex_settings_compatibility {

class FileIntegrityMonitorSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = FileIntegrityMonitor::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"FileIntegrityMonitor", "file_integrity_monitor", true}});
    }
    // Throws when the profile's settings are no file integrity monitor record or a severity has
    // no rule; nothing is created, marked or saved.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes the enabled state, then the rules; a rule that does not convert leaves the rule
    // list as it was (the enabled state stays written).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);
};
PEX_SETTINGS_KIND_OF(FileIntegrityMonitorSettingsConverter);

}  // namespace pex_settings_compatibility
