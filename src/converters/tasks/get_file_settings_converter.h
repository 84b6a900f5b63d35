#pragma once
// The converter of the settings kind "GetFile" (0xcd89e119): the files to collect, by path and hash.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

// Built from the service locator like the other response-task converters, which keep it
// without using it.
class GetFileSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = GetFile::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the profile's record through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile's record through the modifying access; never saves. Fields written
    // before a failure stay written in the record that the storage holds.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"GetFile", "xdr_response_task_type_get_file", true}});
    }
};
PEX_SETTINGS_KIND_OF(GetFileSettingsConverter);

}  // namespace pex_settings_compatibility
