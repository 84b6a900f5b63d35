#pragma once
// The converter of the settings kind "DeviceControl" (0x0aea3307).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class DeviceControlSettingsConverter : public ConversionNotBuiltYet<DeviceControl::Settings> {
public:
    // A null locator is reported once as 0x8000004b and refused with zul::CheckFailedException.
    explicit DeviceControlSettingsConverter(zul::IServiceLocator* serviceLocator);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DeviceControl", "devctl", true}});
    }

private:
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
};
PEX_SETTINGS_KIND_OF(DeviceControlSettingsConverter);

}  // namespace pex_settings_compatibility
