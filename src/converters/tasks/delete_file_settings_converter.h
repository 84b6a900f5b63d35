#pragma once
// The converter of the settings kind "DeleteFile" (0x7c8f791a): one file by path and hash, and how it
// is searched and deleted. The identity's flags are never read or written.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

// Built from the service locator like the other response-task converters, which keep it
// without using it.
class DeleteFileSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = DeleteFile::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the profile's record through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile's record through the modifying access; never saves. Fields written
    // before a failure stay written in the record that the storage holds.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DeleteFile", "xdr_response_task_type_delete_file", true}});
    }
};
PEX_SETTINGS_KIND_OF(DeleteFileSettingsConverter);

}  // namespace pex_settings_compatibility
