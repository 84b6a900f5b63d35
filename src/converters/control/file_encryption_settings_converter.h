#pragma once
// The converter of the settings kind "FileEncryption" (0x7ac1dbaa): the encryption of files on
// fixed drives and of removable drives, between the profile "FileEncryption" and
// FileEncryption::Settings. The encryption task drives it too.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/encryption.h"

namespace pex_settings_compatibility {

class FileEncryptionSettingsConverter {
public:
    using Settings = FileEncryption::Settings;

    // Reads "FileEncryption" through the storage's reading access. A missing or foreign settings
    // record fails with zul::CheckFailedException; a value without a table row fails the read.
    static Settings GetSettings(ISettingsStorage& storage);
    // Writes into "FileEncryption" through the modifying access; never saves. Every list is
    // rebuilt whole. A value without a table row, or a list element holding ';' or ',' where the
    // product joins a list into one text, fails the apply; the rows written before stay written
    // in the loaded profile (the caller does not save then).
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"FileEncryption", "fle", false}});
    }
};
PEX_SETTINGS_KIND_OF(FileEncryptionSettingsConverter);

}  // namespace pex_settings_compatibility
