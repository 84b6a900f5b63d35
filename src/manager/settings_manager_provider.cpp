/*
 * Makes settings managers on request and lets a host obtain their maker through an object factory.
 * The factory's callback packs the host's locator into creation parameters and builds a provider
 * from them; the provider holds the locator and hands it to each manager it constructs.
 */
#include "manager/settings_manager_provider.h"

#include "zul/checks.h"

namespace pex_settings_compatibility {

namespace {
ZUL_SHARED_GATE(ProviderLocatorGate)  // "m_interface": the provider's locator

zul::IObject* CreateProviderForFactory(const zul::ObjectCreationParams& params) {
    SettingsManagerProvider::CreationParams creation;
    creation.serviceLocator = params.serviceLocator;
    return static_cast<ISettingsManagerProvider*>(SettingsManagerProvider::Create(creation));
}
}  // namespace

SettingsManagerProvider::SettingsManagerProvider(zul::IServiceLocator* serviceLocator)
    : m_serviceLocator(serviceLocator) {
    ZUL_ASSERT_SHARED(ProviderLocatorGate(), static_cast<bool>(m_serviceLocator), "m_interface");
}

SettingsManagerProvider* SettingsManagerProvider::Create(const CreationParams& params) {
    ZUL_ASSERT_TEXT(params.serviceLocator, "m_params.serviceLocator");
    return new SettingsManagerProvider(params.serviceLocator);
}

SettingsManagerPtr SettingsManagerProvider::CreateSettingsManager(SettingsType type) {
    // Uses the constructor's gate, so a missing locator noticed in both places counts as one
    // report, named "m_interface".
    ZUL_ASSERT_SHARED(ProviderLocatorGate(), static_cast<bool>(m_serviceLocator), "m_interface");
    // A construction that throws frees the memory (the class's operator delete) and leaves.
    return SettingsManagerPtr(new SettingsManager(m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw(), type));
}

zul::IObjectFactory* CreateSettingsManagerProviderFactory() {
    return zul::ObjectFactory::Make(&CreateProviderForFactory);
}

}  // namespace pex_settings_compatibility
