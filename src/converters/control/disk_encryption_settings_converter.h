#pragma once
// The converter of the settings kind "DiskEncryption" (0x895edee6).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class DiskEncryptionSettingsConverter : public ConversionNotBuiltYet<DiskEncryption::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DiskEncryption", "fde", false}});
    }
};
PEX_SETTINGS_KIND_OF(DiskEncryptionSettingsConverter);

}  // namespace pex_settings_compatibility
