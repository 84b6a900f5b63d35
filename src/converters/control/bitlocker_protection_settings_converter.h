#pragma once
// The converter of the task kind "BitlockerProtection" (0x57ca5a03): the task that switches the
// protection of the operating system's disk encryption, with a number of restarts and whether
// and until when the protection stays off.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/encryption.h"

namespace pex_settings_compatibility {

class BitlockerProtectionSettingsConverter {
public:
    using Settings = BitlockerProtection::Settings;

    // A missing or foreign task record fails with zul::CheckFailedException; a mode without a
    // table row fails the call (when applying, before anything is written).
    static Settings GetSettings(ISettingsStorage& storage);
    static void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"BitlockerProtection", "bitlocker_protection", true}});
    }
};
PEX_SETTINGS_KIND_OF(BitlockerProtectionSettingsConverter);

}  // namespace pex_settings_compatibility
