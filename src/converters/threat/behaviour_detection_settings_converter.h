#pragma once
// The converter of the settings kind "BehaviorDetection" (0xe9221213).
#include <vector>

#include "bridge/settings_helper.h"
#include "converters/converter_support.h"
#include "schema/gen/schema/network_protection.h"

namespace pex_settings_compatibility {

class BehaviourDetectionSettingsConverter {
public:
    using Settings = BehaviourDetection::Settings;

    // Reads the declared profiles through the storage's reading access.
    Settings GetSettings(ISettingsStorage& storage);
    // Writes into the declared profiles through the modifying access; never saves. A failure
    // leaves what was written so far in the loaded profiles (the caller does not save then).
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    // A host without a tracer makes it throw zul::GetInterfaceException.
    explicit BehaviourDetectionSettingsConverter(zul::IServiceLocator* serviceLocator)
        : m_tracer(compatibility_layer::GetTracer(serviceLocator)) {}

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"BehaviorDetection", "behavior_detection", false}, {"AntiCryptor", "anti_cryptor", false}});
    }

private:
    zul::interface_ptr_t<zul::ITracer> m_tracer;
};
PEX_SETTINGS_KIND_OF(BehaviourDetectionSettingsConverter);

}  // namespace pex_settings_compatibility
