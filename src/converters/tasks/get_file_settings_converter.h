#pragma once
// The converter of the settings kind "GetFile" (0xcd89e119).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class GetFileSettingsConverter : public ServiceLocatorConverter, public ConversionNotBuiltYet<GetFile::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"GetFile", "xdr_response_task_type_get_file", true}});
    }
};
PEX_SETTINGS_KIND_OF(GetFileSettingsConverter);

}  // namespace pex_settings_compatibility
