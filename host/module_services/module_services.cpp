/*
 * Hands the service objects held by ModuleServices to a locator, each under its interface.
 */
#include "host/module_services/module_services.h"

namespace host::module_services {

void ModuleServices::Register(ServiceLocator& locator) const {
    // get() passes a plain pointer; the Ref members keep their own hold on the objects.
    locator.Register<pex_settings_compatibility::IStandaloneModeProvider>(standalone.get());
    locator.Register<pex_settings_compatibility::IProfileAvailability>(availability.get());
    locator.Register<pex_settings_compatibility::IFeatureInstallation>(features.get());
    locator.Register<pex_settings_compatibility::ILightAgentMode>(lightAgent.get());
    locator.Register<pex_settings_compatibility::ILocalizedTextProvider>(texts.get());
    locator.Register<ts_zul::IGRootProvider>(groot.get());
}

// Separate from Register, since the customization object is made in either case but can be found
// only after this call.
void ModuleServices::RegisterCustomization(ServiceLocator& locator) const {
    locator.Register<pex_settings_compatibility::ISettingsCompatibilityCustomization>(customization.get());
}

}  // namespace host::module_services
