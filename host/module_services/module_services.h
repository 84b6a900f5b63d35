#pragma once
// Every host service that the module calls besides the framework's, made and registered
// together. The customisation service is registered only on request: a host offers it in some
// deployments only. A test makes one missing with ServiceLocator::Unregister or FailLookup.
#include "host/module_services/customization_service.h"
#include "host/module_services/groot_provider.h"
#include "host/module_services/installation_services.h"
#include "host/module_services/localized_text_provider.h"
#include "host/service_locator.h"

namespace host::module_services {

struct ModuleServices {
    // The root that the root provider hands out.
    explicit ModuleServices(tessel::cRoot* root) : groot(new GRootProvider(root)) {}

    void Register(ServiceLocator& locator) const;
    void RegisterCustomization(ServiceLocator& locator) const;

    Ref<StandaloneModeProvider> standalone = MakeRef<StandaloneModeProvider>();
    Ref<ProfileAvailability> availability = MakeRef<ProfileAvailability>();
    Ref<FeatureInstallation> features = MakeRef<FeatureInstallation>();
    Ref<LightAgentMode> lightAgent = MakeRef<LightAgentMode>();
    Ref<LocalizedTextProvider> texts = MakeRef<LocalizedTextProvider>();
    Ref<SettingsCompatibilityCustomization> customization = MakeRef<SettingsCompatibilityCustomization>();
    Ref<GRootProvider> groot;
};

}  // namespace host::module_services
