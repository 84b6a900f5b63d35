#pragma once
// The converter of the settings kind "DeviceControl" (0x0aea3307).
#include <vector>

#include "converters/converter_support.h"
#include "schema/gen/schema.h"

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
    // The compatible-to-product direction is not built yet: it fails as "Not implemented".
    void ApplySettings(const Settings&, ISettingsStorage&) { ThrowNotImplemented(); }

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles({{"DeviceControl", "devctl", true}});
    }

private:
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
};
PEX_SETTINGS_KIND_OF(DeviceControlSettingsConverter);

}  // namespace pex_settings_compatibility
