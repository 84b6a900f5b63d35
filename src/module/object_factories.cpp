#include "module/object_factories.h"

#include <new>

#include "manager/settings_manager_provider.h"
#include "module/compatible_settings_adapter_impl.h"
#include "host_contract/module_interface_ids.h"
#include "module/settings_compatibility_facade_factory.h"
#include "module/settings_exporter_impl.h"
#include "module/settings_importer_impl.h"
#include "module/tessel_root_binding.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kObjectFactoryHeader[] = "component\\zul\\include\\component/zul/rtl/object_factory";
constexpr std::int32_t kCreateInstanceLine = 355;

// A class factory: CreateInstance runs the creator's step and turns every failure into its
// result, traced with the creator's prefix through the locator's tracer.
template <class Creator>
class ClassFactory final : public zul::object_impl_t<ClassFactory<Creator>, zul::IObjectFactory> {
public:
    static zul::IObjectFactory* Make() { return new ClassFactory; }

    zul::result_t CreateInstance(zul::IServiceLocator* serviceLocator, std::uint32_t iid, void** out) override {
        try {
            ZUL_ASSERT_TEXT(serviceLocator != nullptr, "m_params.serviceLocator");
            return Creator::CreateInstance(serviceLocator, iid, out);
        } catch (...) {
            return zul::TraceCurrentException(serviceLocator, Creator::kTracePrefix);
        }
    }

private:
    friend class zul::object_impl_t<ClassFactory<Creator>, zul::IObjectFactory>;
    ClassFactory() = default;
    ~ClassFactory() = default;
};

// The facade stack; a stack that cannot be built fails with the result it failed with.
struct FacadeCreator {
    static constexpr char kTracePrefix[] = "ObjectClsid2Factory";

    static zul::result_t CreateInstance(zul::IServiceLocator* serviceLocator, std::uint32_t iid, void** out) {
        const zul::interface_ptr_t<zul::IServiceLocator> sl(serviceLocator);
        ResultOrObject<ISettingsCompatibilityFacade> value = SettingsCompatibilityFacadeFactory(sl);
        if (value.HasError())
            throw zul::CreateInstanceException(kObjectFactoryHeader, kCreateInstanceLine,
                                               clsid::SettingsCompatibilityFacade, value.GetError());
        // The creation reference goes with the holder: the caller's comes from the query.
        const zul::interface_ptr_t<ISettingsCompatibilityFacade> facade = value.TakeObject();
        return facade->QueryInterface(iid, out);
    }
};

// A settings-manager provider over this library's kind dispatch.
struct ProviderCreator {
    static constexpr char kTracePrefix[] = "Object2Factory";

    static zul::result_t CreateInstance(zul::IServiceLocator* serviceLocator, std::uint32_t iid, void** out) {
        const zul::interface_ptr_t<ISettingsManagerProvider> provider =
            zul::interface_ptr_t<ISettingsManagerProvider>::adopt(SettingsManagerProvider::Create({serviceLocator}));
        return provider->QueryInterface(iid, out);
    }
};

// The adapter, the importer and the exporter: built with the locator, then cast to the id asked
// for (the creation reference goes with the holder).
template <class Object>
struct ObjectCreator {
    static constexpr char kTracePrefix[] = "Object2Factory";

    static zul::result_t CreateInstance(zul::IServiceLocator* serviceLocator, std::uint32_t iid, void** out) {
        return Object::Create(serviceLocator)->QueryInterface(iid, out);
    }
};

using SettingsCompatibilityFacadeClassFactory = ClassFactory<FacadeCreator>;
using SettingsManagerProviderClassFactory = ClassFactory<ProviderCreator>;
using CompatibleSettingsAdapterClassFactory = ClassFactory<ObjectCreator<compatibility_layer::CompatibleSettingsAdapter>>;
using SettingsImporterClassFactory = ClassFactory<ObjectCreator<compatibility_layer::SettingsImporter>>;
using SettingsExporterClassFactory = ClassFactory<ObjectCreator<compatibility_layer::SettingsExporter>>;

// The factory of a class id, or null for one the module does not serve; throws zul::bad_alloc.
zul::IObjectFactory* MakeFactory(std::uint32_t classId) {
    switch (classId) {
        case clsid::SettingsCompatibilityFacade:
            return SettingsCompatibilityFacadeClassFactory::Make();
        case clsid::SettingsManagerProvider:
            return SettingsManagerProviderClassFactory::Make();
        case clsid::CompatibleSettingsAdapter:
            return CompatibleSettingsAdapterClassFactory::Make();
        case clsid::SettingsImporter:
            return SettingsImporterClassFactory::Make();
        case clsid::SettingsExporter:
            return SettingsExporterClassFactory::Make();
        default:
            return nullptr;
    }
}

}  // namespace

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
