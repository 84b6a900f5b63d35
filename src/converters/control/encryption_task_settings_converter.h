#pragma once
// The converter of the settings kind "Encryption" (0x93de9a8d).
// The schema does not describe its root structure yet, so its conversion is not built.
#include <vector>

#include "converters/control/disk_encryption_settings_converter.h"
#include "converters/control/file_encryption_settings_converter.h"
#include "converters/converter_support.h"

namespace pex_settings_compatibility {

class EncryptionTaskSettingsConverter : public ServiceLocatorConverter {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Its own profile, then those of the two converters it drives, each once.
    static std::vector<DependentProfile> GetDependentProfiles() {
        std::vector<DependentProfile> list = MakeDependentProfiles({{"Encryption", "encryption", true}});
        AppendMissingProfiles(list, FileEncryptionSettingsConverter::GetDependentProfiles());
        AppendMissingProfiles(list, DiskEncryptionSettingsConverter::GetDependentProfiles());
        return list;
    }
};
PEX_SETTINGS_KIND_OF(EncryptionTaskSettingsConverter);

}  // namespace pex_settings_compatibility
