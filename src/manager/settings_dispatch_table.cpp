/*
 * Builds one constant table of the converters' entry points on the first call and returns a
 * reference to that same table on each call.
 */
#include "manager/settings_dispatch_table.h"

namespace pex_settings_compatibility {

const SettingsDispatchTable& ConverterDispatchTable() {
    static const SettingsDispatchTable table{
        &settings_dispatch::GetSettings,
        &settings_dispatch::ApplySettings,
        &settings_dispatch::GetTaskSettings,
        &settings_dispatch::ApplyTaskSettings,
        &settings_dispatch::AdjustSettingsToLevel,
        settings_dispatch::DependentProfilesOfRows(),
    };
    return table;
}

}  // namespace pex_settings_compatibility
