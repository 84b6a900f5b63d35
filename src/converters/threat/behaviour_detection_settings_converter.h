#pragma once
// The converter of the settings kind "BehaviorDetection" (0xe9221213).
#include <vector>

#include "bridge/settings_helper.h"
#include "converters/converter_support.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class BehaviourDetectionSettingsConverter : public ConversionNotBuiltYet<BehaviourDetection::Settings> {
public:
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
