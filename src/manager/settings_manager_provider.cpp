#include "manager/settings_manager_provider.h"

#include "zul/checks.h"

namespace pex_settings_compatibility {

namespace {
ZUL_SHARED_GATE(ProviderLocatorGate)  // "m_interface": the provider's locator

zul::IObject* CreateProviderForFactory(const zul::ObjectCreationParams& params) {
    SettingsManagerProvider::CreationParams creation;
    creation.serviceLocator = params.serviceLocator;
    creation.dispatch = static_cast<const SettingsDispatchTable*>(params.context);
    return static_cast<ISettingsManagerProvider*>(SettingsManagerProvider::Create(creation));
}
}  // namespace

SettingsManagerProvider::SettingsManagerProvider(zul::IServiceLocator* serviceLocator,
                                                 const SettingsDispatchTable* dispatch)
    : m_serviceLocator(serviceLocator), m_dispatch(dispatch) {
    ZUL_ASSERT_SHARED(ProviderLocatorGate(), static_cast<bool>(m_serviceLocator), "m_interface");
}

SettingsManagerProvider* SettingsManagerProvider::Create(const CreationParams& params) {
    ZUL_ASSERT_TEXT(params.serviceLocator, "m_params.serviceLocator");
    ZUL_ASSERT_TEXT(params.dispatch, "m_params.dispatch");
    return new SettingsManagerProvider(params.serviceLocator, params.dispatch);
}

SettingsManagerPtr SettingsManagerProvider::CreateSettingsManager(SettingsType type) {
    ZUL_ASSERT_SHARED(ProviderLocatorGate(), static_cast<bool>(m_serviceLocator), "m_interface");
    // Without a dispatch there is nothing a manager could serve: refuse rather than call through null.
    if (m_dispatch == nullptr) throw zul::RuntimeError(zul::string16_t(u"Not implemented"));
    // A construction that throws frees the memory (the class's operator delete) and leaves.
    return SettingsManagerPtr(new SettingsManager(m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw(), type,
                                                  *m_dispatch));
}

zul::IObjectFactory* CreateSettingsManagerProviderFactory(const SettingsDispatchTable& dispatch) {
    return zul::ObjectFactory::Make(&CreateProviderForFactory, &dispatch);
}

}  // namespace pex_settings_compatibility
