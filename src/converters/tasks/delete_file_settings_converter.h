#pragma once
// The converter of the settings kind "DeleteFile" (0x7c8f791a).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class DeleteFileSettingsConverter : public ServiceLocatorConverter, public ConversionNotBuiltYet<DeleteFile::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DeleteFile", "xdr_response_task_type_delete_file", true}});
    }
};
PEX_SETTINGS_KIND_OF(DeleteFileSettingsConverter);

}  // namespace pex_settings_compatibility
