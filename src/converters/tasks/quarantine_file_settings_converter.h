#pragma once
// The converter of the settings kind "QuarantineFile" (0x97ca35c9).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class QuarantineFileSettingsConverter : public ServiceLocatorConverter,
                                        public ConversionNotBuiltYet<QuarantineFile::Settings> {
public:
    using ServiceLocatorConverter::ServiceLocatorConverter;

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"QuarantineFile", "xdr_response_task_type_quarantine_file", true}});
    }
};
PEX_SETTINGS_KIND_OF(QuarantineFileSettingsConverter);

}  // namespace pex_settings_compatibility
