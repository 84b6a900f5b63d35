#pragma once
// The converter of the settings kind "DiskEncryption" (0x895edee6): the product's own encryption
// of fixed and removable disks and the operating system's encryption of fixed disks, between the
// profile "DiskEncryption" and DiskEncryption::Settings. The encryption task drives it too.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/encryption.h"

namespace pex_settings_compatibility {

class DiskEncryptionSettingsConverter {
public:
    using Settings = DiskEncryption::Settings;

    // Reads "DiskEncryption" through the storage's reading access. A missing or foreign settings
    // record fails with zul::CheckFailedException; a value without a table row fails the read.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into "DiskEncryption" through the modifying access; never saves. Lists are rebuilt
    // whole. A failure leaves the rows written before it in the loaded profile.
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DiskEncryption", "fde", false}});
    }
};
PEX_SETTINGS_KIND_OF(DiskEncryptionSettingsConverter);

}  // namespace pex_settings_compatibility
