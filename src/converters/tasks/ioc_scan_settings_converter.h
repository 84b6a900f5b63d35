#pragma once
// The converter of the settings kind "IocScanTask" (0x6d67f9d1).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class IocScanSettingsConverter : public ServiceLocatorConverter, public ConversionNotBuiltYet<IocScanTask::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"IocScanTask", "iocscan", true}});
    }
};
PEX_SETTINGS_KIND_OF(IocScanSettingsConverter);

}  // namespace pex_settings_compatibility
