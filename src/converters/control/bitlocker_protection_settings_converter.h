#pragma once
// The converter of the settings kind "BitlockerProtection" (0x57ca5a03).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class BitlockerProtectionSettingsConverter : public ConversionNotBuiltYet<BitlockerProtection::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"BitlockerProtection", "bitlocker_protection", true}});
    }
};
PEX_SETTINGS_KIND_OF(BitlockerProtectionSettingsConverter);

}  // namespace pex_settings_compatibility
