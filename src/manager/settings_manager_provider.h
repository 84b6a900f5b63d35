#pragma once
// The settings-manager provider: the reference-counted object behind class id 0x12cbdfc2 that
// hands out one SettingsManager per request, each bound to a settings type and sharing the
// provider's service locator. Managers live on their own: they may outlive the provider.
//
//   zul::IObjectFactory* factory = CreateSettingsManagerProviderFactory();
//   ISettingsManagerProvider* provider = nullptr;
//   factory->CreateInstance(serviceLocator, ISettingsManagerProvider::kIid, reinterpret_cast<void**>(&provider));
//   SettingsManagerPtr manager = provider->CreateSettingsManager(SettingsType::Local);
//
// The provider, its factory and every other object of the library count among the module's
// live objects (zul::detail::GetModuleObjectCount) from construction to their last Release.
#include <cstdint>

#include "manager/settings_manager.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/object_factory.h"

namespace pex_settings_compatibility {

namespace clsid {
inline constexpr std::uint32_t kSettingsManagerProvider = 0x12cbdfc2u;
}

class ISettingsManagerProvider : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x624df1b6u;
    // 3: a new manager of type, built with the provider's service locator; the caller owns it.
    // Any 32-bit type is accepted (one that no operation serves fails in the operations). A
    // failure of the construction (no tracer, no memory) leaves as its exception.
    virtual SettingsManagerPtr CreateSettingsManager(SettingsType type) = 0;

protected:
    ~ISettingsManagerProvider() = default;
};

class SettingsManagerProvider final : public zul::object_impl_t<SettingsManagerProvider, ISettingsManagerProvider> {
public:
    struct CreationParams {
        zul::IServiceLocator* serviceLocator = nullptr;
    };

    // A new provider with one reference for the caller. A null locator is reported once;
    // zul::bad_alloc when the heap has no room.
    static SettingsManagerProvider* Create(const CreationParams& params);

    SettingsManagerPtr CreateSettingsManager(SettingsType type) override;

private:
    friend class zul::object_impl_t<SettingsManagerProvider, ISettingsManagerProvider>;
    explicit SettingsManagerProvider(zul::IServiceLocator* serviceLocator);
    ~SettingsManagerProvider() = default;

    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
};

// The factory of class id 0x12cbdfc2, with one reference for the caller: its CreateInstance
// builds a provider with the host's locator. Throws zul::bad_alloc when the heap has no room.
zul::IObjectFactory* CreateSettingsManagerProviderFactory();

}  // namespace pex_settings_compatibility
