#pragma once
// The host around the loaded module, as the host stand-in builds it: the older framework's root
// with its records, its task manager with an in-memory profile tree, and a service locator with
// the tracer, the allocator, the meta-info, the JSON services, the sensitive-data services, the
// task manager and every service the module asks about. Tests change the tree and the services
// and inject failures through them.
#include <gtest/gtest.h>

#include <string>

#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/module_services/module_services.h"
#include "host/module_services/settings_info_descriptors.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "loaded_module.h"
#include "product/tessel/storage_records.h"
#include "host_contract/host_services.h"
#include "zul/settings_compatibility_facade.h"

namespace e2e {

class ModuleHostTest : public ::testing::Test {
protected:
    // Bound before the root is built and released after it is gone (the root's records free
    // their strings through it).
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::TesselTaskManager tm{root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::MetaInfoProvider> meta = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> json = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer = host::MakeRef<host::StructSerializer>(meta.get());
    host::Ref<host::storage::SettingsStringEncryptor> encryptor =
        host::MakeRef<host::storage::SettingsStringEncryptor>();
    host::Ref<host::storage::UiDataProtector> uiProtector = host::MakeRef<host::storage::UiDataProtector>();
    host::Ref<host::storage::TaskManagerProvider> tmProvider = host::MakeRef<host::storage::TaskManagerProvider>(&tm);
    host::module_services::ModuleServices services{&root};
    LoadedModule module;

    ModuleHostTest() {
        for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
        meta->RegisterSchema();
        meta->RegisterProductRecords();
        host::module_services::RegisterSettingsInfoDescriptors(*meta);
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::IMetaInfoProvider>(meta.get());
        locator->Register<zul::IJsonFormatFactory>(json.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<ISettingsStringEncryptor>(encryptor.get());
        locator->Register<IUiDataProtector>(uiProtector.get());
        locator->Register<ITaskManagerProvider>(tmProvider.get());
        services.Register(*locator);
    }

    zul::IServiceLocator* Locator() const { return locator.get(); }

    // The factory of a class id; fails the test when there is none.
    zul::IObjectFactory* Factory(std::uint32_t clsid) {
        zul::IObjectFactory* factory = nullptr;
        EXPECT_EQ(module.getObjectFactory(Locator(), clsid, &factory), 0u);
        return factory;
    }

    // The facade as the host creates it; null (and a failed test) when it cannot be had.
    pex_settings_compatibility::ISettingsCompatibilityFacade* CreateFacade() {
        zul::IObjectFactory* factory = Factory(0xf1d5a3fbu);
        if (!factory) return nullptr;
        void* out = nullptr;
        EXPECT_EQ(
            factory->CreateInstance(Locator(), pex_settings_compatibility::ISettingsCompatibilityFacade::kIid, &out),
            0u);
        factory->Release();
        return static_cast<pex_settings_compatibility::ISettingsCompatibilityFacade*>(out);
    }

    // Trace lines of a level that start with prefix.
    std::vector<std::string> Lines(std::uint32_t level, const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : tracer->Texts(level))
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }
    bool Traced(std::uint32_t level, const std::string& text) const {
        for (const std::string& line : tracer->Texts(level))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace e2e
