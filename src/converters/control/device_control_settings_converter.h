#pragma once
// The converter of the settings kind "DeviceControl" (0x0aea3307).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema/device_control.h"

namespace pex_settings_compatibility {

class DeviceControlSettingsConverter {
public:
    using Settings = DeviceControl::Settings;

    // A null locator is reported once as 0x8000004b and refused with zul::CheckFailedException.
    explicit DeviceControlSettingsConverter(zul::IServiceLocator* serviceLocator);

    // Reads "DeviceControl" through the storage's reading access. A product without all six bus
    // types fails with zul::CheckFailedException; elements without a table row are traced and
    // left out.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes "DeviceControl" through the storage's modifying access; saving is the caller's.
    // Bus rules without all six bus types, schedule data over 21 bytes, a missing tracer or a
    // wrong settings record fail with zul::CheckFailedException, a SID that is none with
    // zul::CheckResultFailedException; what earlier steps wrote stays in the loaded profile.
    // Elements without a table row are traced and left out.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DeviceControl", "devctl", true}});
    }

private:
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
};
PEX_SETTINGS_KIND_OF(DeviceControlSettingsConverter);

}  // namespace pex_settings_compatibility
