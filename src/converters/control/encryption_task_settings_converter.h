#pragma once
// The converter of the task kind "Encryption" (0x93de9a8d): the file and the disk encryption
// settings together, each marked installed when the profiles of its converter exist. It does no
// field work of its own: each part goes to the file or the disk encryption converter.
#include <vector>

#include "converters/control/disk_encryption_settings_converter.h"
#include "converters/control/file_encryption_settings_converter.h"
#include "converters/converter_support.h"
#include "schema/gen/schema/encryption.h"

namespace pex_settings_compatibility {

class EncryptionTaskSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = EncryptionTask::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // A part whose profiles are missing reads as empty settings marked not installed. The task
    // profile "Encryption" itself is neither read nor written. Failures of the two converters
    // pass on unchanged.
    Settings GetSettings(ISettingsStorage& storage);
    // A part is written when its profiles exist and it is marked installed; otherwise it is
    // skipped. A failure of the disk part leaves the file part written.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    // Its own profile, then those of the two converters it drives, each once: the converter
    // opens all three, so a storage confined to this list lets every ordinary read through.
    static std::vector<DependentProfile> GetDependentProfiles() {
        std::vector<DependentProfile> list = MakeDependentProfiles({{"Encryption", "encryption", true}});
        AppendMissingProfiles(list, FileEncryptionSettingsConverter::GetDependentProfiles());
        AppendMissingProfiles(list, DiskEncryptionSettingsConverter::GetDependentProfiles());
        return list;
    }
};
PEX_SETTINGS_KIND_OF(EncryptionTaskSettingsConverter);

}  // namespace pex_settings_compatibility
