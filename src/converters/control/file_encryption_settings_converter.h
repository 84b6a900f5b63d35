#pragma once
// The converter of the settings kind "FileEncryption" (0x7ac1dbaa).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class FileEncryptionSettingsConverter : public ConversionNotBuiltYet<FileEncryption::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"FileEncryption", "fle", false}});
    }
};
PEX_SETTINGS_KIND_OF(FileEncryptionSettingsConverter);

}  // namespace pex_settings_compatibility
