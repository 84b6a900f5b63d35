#include "module/object_factories.h"

#include <new>

#include "converters/settings_dispatch.h"
#include "manager/settings_manager_provider.h"
#include "module/module_interface_ids.h"
#include "module/settings_compatibility_facade_factory.h"
#include "module/tessel_root_binding.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kObjectFactoryHeader[] = "component\\zul\\include\\component/zul/rtl/object_factory";
constexpr std::int32_t kCreateInstanceLine = 355;
constexpr char kFacadeFactoryTracePrefix[] = "ObjectClsid2Factory";

class SettingsCompatibilityFacadeClassFactory final
    : public zul::object_impl_t<SettingsCompatibilityFacadeClassFactory, zul::IObjectFactory> {
public:
    static zul::IObjectFactory* Make() { return new SettingsCompatibilityFacadeClassFactory; }

    zul::result_t CreateInstance(zul::IServiceLocator* serviceLocator, std::uint32_t iid, void** out) override {
        try {
            ZUL_ASSERT_TEXT(serviceLocator != nullptr, "m_params.serviceLocator");
            const zul::interface_ptr_t<zul::IServiceLocator> sl(serviceLocator);
            ResultOrObject<ISettingsCompatibilityFacade> value = SettingsCompatibilityFacadeFactory(sl);
            if (value.HasError())
                throw zul::CreateInstanceException(kObjectFactoryHeader, kCreateInstanceLine,
                                                   clsid::SettingsCompatibilityFacade, value.GetError());
            // The creation reference goes when the holder does: the caller's comes from the query.
            const zul::interface_ptr_t<ISettingsCompatibilityFacade> facade = value.TakeObject();
            return facade->QueryInterface(iid, out);
        } catch (...) {
            return zul::TraceCurrentException(serviceLocator, kFacadeFactoryTracePrefix);
        }
    }

private:
    friend class zul::object_impl_t<SettingsCompatibilityFacadeClassFactory, zul::IObjectFactory>;
    SettingsCompatibilityFacadeClassFactory() = default;
    ~SettingsCompatibilityFacadeClassFactory() = default;
};

// The factory of a class id, or null for one the module does not serve; throws zul::bad_alloc.
zul::IObjectFactory* MakeFactory(std::uint32_t classId) {
    switch (classId) {
        case clsid::SettingsCompatibilityFacade:
            return SettingsCompatibilityFacadeClassFactory::Make();
        case clsid::SettingsManagerProvider:
            return CreateSettingsManagerProviderFactory(GetSettingsDispatchTable());
        case clsid::CompatibleSettingsAdapter:
        case clsid::SettingsImporter:
        case clsid::SettingsExporter:
            // Their objects are not built yet: no factory rather than one that makes nothing.
            return nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

zul::IObjectFactory* CreateSettingsCompatibilityFacadeFactory() {
    return SettingsCompatibilityFacadeClassFactory::Make();
}

zul::result_t GetObjectFactory(zul::IServiceLocator* serviceLocator, std::uint32_t classId,
                               zul::IObjectFactory** out) noexcept {
    const zul::result_t bound = BindTesselRoot(serviceLocator);
    if (zul::Failed(bound)) return bound;
    if (!out) return zul::eInvalidArgument;
    try {
        zul::IObjectFactory* factory = MakeFactory(classId);
        *out = factory;
        return factory ? zul::sOk : zul::eNotImplemented;
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return zul::eOutOfMemory;
    } catch (...) {
        *out = nullptr;
        return zul::TraceCurrentException(serviceLocator, nullptr);
    }
}

zul::result_t CanUnloadModule() noexcept { return zul::detail::GetModuleObjectCount() == 0 ? 0u : 1u; }

}  // namespace pex_settings_compatibility
