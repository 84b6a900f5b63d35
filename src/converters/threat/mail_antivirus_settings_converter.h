#pragma once
// The converter of the settings kind "Mail_Monitoring" (0x265f2c1d).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class MailAntivirusSettingsConverter : public ConversionNotBuiltYet<MailAv::Settings> {
public:
    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"Mail_Monitoring", "mc", true}});
    }
};
PEX_SETTINGS_KIND_OF(MailAntivirusSettingsConverter);

}  // namespace pex_settings_compatibility
