#pragma once
// The converter of the settings kind "IocScanTask" (0x6d67f9d1): which items the scan examines,
// now or from history, with which details, where, and which remediation follows a hit. Booleans
// map onto bits of the product's bit sets through fixed tables; no mandatory or locked flag is
// read or written. The indicator data travels through the host's IOC data service whenever the
// storage is available; a service that is missing or fails fails the conversion.
#include <cstdint>
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/tasks.h"
#include "zul/datetime.h"

namespace pex_settings_compatibility {

class IocScanSettingsConverter : public ServiceLocatorConverter {
public:
    using Settings = IocScanTask::Settings;
    using ServiceLocatorConverter::ServiceLocatorConverter;

    // Reads the profile's record, and the IOC data from the service.
    Settings GetSettings(ISettingsStorage& storage);
    // Hands the IOC data to the service first, then writes the record; never saves. The storage
    // must offer the request's task context; its task header's tag becomes the task text.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"IocScanTask", "iocscan", true}});
    }
};
PEX_SETTINGS_KIND_OF(IocScanSettingsConverter);

// The datetime of seconds since 1970; seconds outside what a datetime holds give 1970-01-01 and
// valid false.
struct UnixTimeResult {
    zul::datetime_t datetime;
    bool valid;
};
UnixTimeResult FromUnixTimeOrEpoch(std::uint64_t seconds);

}  // namespace pex_settings_compatibility
