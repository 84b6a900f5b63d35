#pragma once
// The converter of the settings kind "File_Monitoring" (0x4b741d57).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class FileAntivirusSettingsConverter : public ServiceLocatorConverter, public ConversionNotBuiltYet<FileAv::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"File_Monitoring", "oas", true}});
    }
};
PEX_SETTINGS_KIND_OF(FileAntivirusSettingsConverter);

}  // namespace pex_settings_compatibility
