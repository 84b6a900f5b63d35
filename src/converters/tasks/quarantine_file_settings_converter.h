#pragma once
// The converter of the settings kind "QuarantineFile" (0x97ca35c9): the files to quarantine, by path
// and hash, each with whether its original is deleted.
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

// Built from the service locator like the other response-task converters, which keep it
// without using it.
class QuarantineFileSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = QuarantineFile::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the profile's record through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the profile's record through the modifying access; never saves. Fields written
    // before a failure stay written in the record that the storage holds.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"QuarantineFile", "xdr_response_task_type_quarantine_file", true}});
    }
};
PEX_SETTINGS_KIND_OF(QuarantineFileSettingsConverter);

}  // namespace pex_settings_compatibility
