// A request for a kind without lists through the loaded module's facade, over the bundled sample
// store (argument 1) and over the same store whose trusted zone holds 100,000 entries (argument
// 100000), against a deep copy of the structure the request returns. The request must cost what
// its kind holds, not what the store holds: both arguments should give about the same time.
//
//   FacadeGet_project       GetSettings of the file anti-virus kind (the supported-settings check,
//                           the profile read and the conversion)
//   FacadeCheck_project     the supported-settings check that request makes: the settings
//                           manager's kept profiles of the type (built once per process, shared)
//                           and the decision from the kind's own profiles (the library's code,
//                           linked in, over the same host)
//   FacadeCheck_projectdecision
//                           for reading: the decision alone, over kept profiles had before (the
//                           request's profile store admits the same kept set)
//   FacadeSupportedList_project
//                           the facade's GetSupportedSettings of the same type (the full list,
//                           which a request of a settings type no longer builds)
//
// Device control with n trusted devices, web control with n rules and application control with n
// deny rules (copies of the sample's first one, each named apart) read and applied through the
// facade, against a deep copy of the structure read:
//   DeviceControlRead_project, DeviceControlApply_project
//   WebControlRead_project, WebControlApply_project
//   AppControlRead_project, AppControlApply_project
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/module_services/module_services.h"
#include "host/profile_store/profile_store.h"
#include "host/profile_store/store_records.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "kinds/supported_settings_entry.h"
#include "manager/settings_manager.h"
#include "module/installed_features.h"
#include "module/supported_settings_kind_check.h"
#include "meta/object_operations.h"
#include "bridge/tessel/records.h"
#include "product/control/application_control_records.h"
#include "product/control/device_control_records.h"
#include "product/control/web_control_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "zul/object_factory.h"
#include "zul/settings_compatibility_facade.h"
#include "product_trusted_zone_data.h"

namespace {

namespace psc = pex_settings_compatibility;

constexpr std::uint32_t kFacadeClassId = 0xf1d5a3fbu;
constexpr std::uint32_t kFileAntivirusId = 0x4b741d57u;
constexpr std::uint32_t kDeviceControlId = 0x0aea3307u;
constexpr std::uint32_t kWebControlId = 0x63e770b7u;
constexpr std::uint32_t kAppControlId = 0xb96f0d22u;
// The file anti-virus is served on the policy and user-interface types, not on Local.
constexpr psc::SettingsType kType = psc::SettingsType::Policy;

using bench::AppendProductElement;
using bench::SetProductText;

// The built module, loaded from a private copy as the host loads it.
class Module {
public:
    using GetObjectFactoryFn = std::uint32_t (*)(zul::IServiceLocator*, std::uint32_t, zul::IObjectFactory**);

    Module() {
        m_copy = std::filesystem::temp_directory_path() /
                 ("settings_compatibility_bench_" + std::to_string(::getpid()) + ".so");
        std::filesystem::copy_file(COMPAT_BENCH_MODULE_PATH, m_copy, std::filesystem::copy_options::overwrite_existing);
        m_handle = ::dlopen(m_copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        getObjectFactory = reinterpret_cast<GetObjectFactoryFn>(::dlsym(m_handle, "zulGetObjectFactory"));
        if (!getObjectFactory) throw std::runtime_error("the module lacks zulGetObjectFactory");
    }
    ~Module() {
        // Left loaded: objects of the module may still be referenced by the host's services at exit.
        std::error_code ignored;
        std::filesystem::remove(m_copy, ignored);
    }
    GetObjectFactoryFn getObjectFactory = nullptr;

private:
    std::filesystem::path m_copy;
    void* m_handle = nullptr;
};

// The host stand-in around the store, as compat-host builds it, with the facade created by the
// module's factory.
struct FacadeCase {
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::TesselTaskManager tessel{root};
    host::storage::PolicyTaskManager tm{tessel};
    host::profile_store::ProfileStore store;
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::MetaInfoProvider> meta = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::FallbackMetaInfoProvider> fallback = host::MakeRef<host::FallbackMetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> json = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer;
    host::Ref<host::storage::SettingsStringEncryptor> encryptor =
        host::MakeRef<host::storage::SettingsStringEncryptor>();
    host::Ref<host::storage::SensitiveDataEncryptor> dataEncryptor =
        host::MakeRef<host::storage::SensitiveDataEncryptor>();
    host::Ref<host::storage::PersistentData> persistent = host::MakeRef<host::storage::PersistentData>();
    host::Ref<host::storage::UiDataProtector> ui = host::MakeRef<host::storage::UiDataProtector>();
    host::Ref<host::storage::TaskManagerProvider> tmProvider = host::MakeRef<host::storage::TaskManagerProvider>(&tm);
    host::module_services::ModuleServices services{&root};
    psc::ISettingsCompatibilityFacade* facade = nullptr;
    // The structure a request returns, for the reference.
    zul::anydescrptr_t read;
    // The settings manager of the kind check, made once: a request makes its own before the check.
    psc::SettingsManagerPtr manager;

    // Which kind a case reads and what the store holds in addition to the sample.
    enum class Fill { TrustedZone, TrustedDevices, WebRules, AppRules };
    std::uint32_t kind = kFileAntivirusId;
    psc::SettingsType type = kType;

    explicit FacadeCase(std::size_t entries, Fill fill = Fill::TrustedZone) {
        host::profile_store::RegisterStoreRecords(root);
        meta->RegisterSchema();
        meta->RegisterProductRecords();
        serializer = host::Ref<host::StructSerializer>(new host::StructSerializer(meta.get()));
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::IMetaInfoProvider>(meta.get());
        locator->Register<zul::IFallbackMetaInfoProvider>(fallback.get());
        locator->Register<zul::IJsonFormatFactory>(json.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<ISettingsStringEncryptor>(encryptor.get());
        locator->Register<ISensitiveDataEncryptor>(dataEncryptor.get());
        locator->Register<IPersistentData>(persistent.get());
        locator->Register<IUiDataProtector>(ui.get());
        locator->Register<ITaskManagerProvider>(tmProvider.get());
        services.Register(*locator);
        root.SetServiceLocator(locator.get());
        // As a product runs: only the failure levels are kept, so no structure is dumped.
        tracer->AcceptLevels({300, 500});
        store.Load(COMPAT_BENCH_SAMPLE_STORE, tessel, &tm);
        if (fill == Fill::TrustedZone && entries > 1) FillTrustedZone(entries);
        if (fill == Fill::TrustedDevices) {
            FillTrustedDevices(entries);
            kind = kDeviceControlId;
        }
        if (fill == Fill::WebRules) {
            FillList<cWebControlSettings>("WebControl", &cWebControlSettings::m_vecRules, &cWebControlRule::m_strName,
                                          entries, "web rule ");
            kind = kWebControlId;
        }
        if (fill == Fill::AppRules) {
            FillList<cEntAppControlSettings>("EntAppControl", &cEntAppControlSettings::m_vecBlackListRules,
                                             &cEntAppControlRule::m_strName, entries, "deny rule ");
            kind = kAppControlId;
        }
        // Read from the profile itself: the policy type would read the store's policy.
        if (fill != Fill::TrustedZone) type = psc::SettingsType::WebApi;

        static Module module;
        zul::IObjectFactory* factory = nullptr;
        if (module.getObjectFactory(locator.get(), kFacadeClassId, &factory) != 0 || !factory)
            throw std::runtime_error("no facade factory");
        void* out = nullptr;
        const std::uint32_t rc = factory->CreateInstance(locator.get(), psc::ISettingsCompatibilityFacade::kIid, &out);
        factory->Release();
        if (rc != 0 || !out) throw std::runtime_error("no facade");
        facade = static_cast<psc::ISettingsCompatibilityFacade*>(out);
        read = Get();
    }
    ~FacadeCase() {
        g_root = &root;
        read = zul::anydescrptr_t();
        manager.reset();
        if (facade) facade->Release();
        root.SetServiceLocator(nullptr);
    }

    // The trusted zone replaced by one of n entries, half scan exclusions and half applications.
    void FillTrustedZone(std::size_t entries) { bench::FillProductTrustedZone(tessel, entries); }

    // The sample's device control with n trusted devices.
    void FillTrustedDevices(std::size_t devices) {
        cTmProfileTree* profile = tessel.Find("DeviceControl");
        const auto* held = profile ? tessel::RecordCast<cDcSettings>(profile->m_profile.m_data.settings()) : nullptr;
        if (!held || held->m_vecTrustedDevices.empty()) throw std::runtime_error("the sample has no trusted device");
        cDcSettings settings;
        if (settings.Assign(*held) != 0) throw std::runtime_error("cannot copy device control");
        cDcTrustedDevice first;
        if (first.Assign(held->m_vecTrustedDevices[0]) != 0) throw std::runtime_error("cannot copy a device");
        settings.m_vecTrustedDevices.clear();
        for (std::size_t i = 0; i < devices; ++i) {
            cDcTrustedDevice& device = AppendProductElement(settings.m_vecTrustedDevices);
            if (device.Assign(first) != 0) throw std::runtime_error("cannot copy a device");
            SetProductText(device.m_strFriendlyName, "drive " + std::to_string(i));
            SetProductText(device.m_strHardwareId, "USBSTOR\\DISK&VEN_BENCH&PROD_" + std::to_string(i));
        }
        if (tessel.SetSettings("DeviceControl", *settings.object()) != 0)
            throw std::runtime_error("cannot fill device control");
    }

    // The profile's list replaced by n copies of its first element, each named apart.
    template <class Settings, class Element>
    void FillList(const char* profileName, cVector<Element> Settings::*list, cStringObj Element::*name,
                  std::size_t entries, const std::string& prefix) {
        cTmProfileTree* profile = tessel.Find(profileName);
        const auto* held = profile ? tessel::RecordCast<Settings>(profile->m_profile.m_data.settings()) : nullptr;
        if (!held || (held->*list).empty()) throw std::runtime_error(std::string("the sample's list is empty: ") + profileName);
        Settings settings;
        if (settings.Assign(*held) != 0) throw std::runtime_error("cannot copy the settings");
        Element first;
        if (first.Assign((held->*list)[0]) != 0) throw std::runtime_error("cannot copy an element");
        (settings.*list).clear();
        for (std::size_t i = 0; i < entries; ++i) {
            Element& element = AppendProductElement(settings.*list);
            if (element.Assign(first) != 0) throw std::runtime_error("cannot copy an element");
            SetProductText(element.*name, prefix + std::to_string(i));
        }
        if (tessel.SetSettings(profileName, *settings.object()) != 0) throw std::runtime_error("cannot fill the list");
    }

    zul::anydescrptr_t Get() {
        zul::anydescrptr_t out;
        const zul::result_t rc = facade->GetSettings(kind, out, type);
        if (rc != 0 || !out.get()) {
            std::string failures;
            for (const std::string& line : tracer->Texts(300)) failures += "\n" + line;
            throw std::runtime_error("GetSettings failed: " + std::to_string(rc) + failures);
        }
        return out;
    }
    void Apply() {
        const zul::result_t rc = facade->ApplySettings(read, type);
        if (rc != 0) throw std::runtime_error("ApplySettings failed: " + std::to_string(rc));
    }
    // The check of a request: the manager's kept profiles of the type and the decision from the
    // kind's own profiles. A check that the kind alone cannot decide would send the request to the
    // full list, which FacadeSupportedList times: that is a failure of this case, not a figure.
    std::size_t KindCheck() {
        if (!manager) manager = psc::SettingsManagerPtr(new psc::SettingsManager(locator.get(), kType));
        const std::shared_ptr<const psc::KeptSupportedProfiles> kept = manager->GetKeptSupportedProfiles();
        KindDecision(*kept);
        return kept->kinds.size();
    }
    void KindDecision(const psc::KeptSupportedProfiles& kept) {
        const psc::AvailabilityContext context{locator.get(), tracer.get(), &tm};
        if (!psc::IsKindSupportedAlone(context, kept, kind, kType))
            throw std::runtime_error("the kind's own profiles do not decide its check");
    }
    std::size_t Supported() {
        zul::types::vector_t<psc::SupportedSettingsEntry> list;
        if (facade->GetSupportedSettings(list, kType) != 0 || list.empty())
            throw std::runtime_error("GetSupportedSettings failed");
        return list.size();
    }
};

FacadeCase& CaseOf(const benchmark::State& state, FacadeCase::Fill fill = FacadeCase::Fill::TrustedZone) {
    static std::map<std::pair<std::int64_t, FacadeCase::Fill>, std::unique_ptr<FacadeCase>> cases;
    auto& slot = cases[{state.range(0), fill}];
    if (!slot) slot = std::make_unique<FacadeCase>(static_cast<std::size_t>(state.range(0)), fill);
    g_root = &slot->root;
    return *slot;
}

void FacadeGet_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state);
    const host::ScopedGRoot bind{&c.root};
    for (auto _ : state) {
        zul::anydescrptr_t settings = c.Get();
        benchmark::DoNotOptimize(settings.get());
    }
}

void FacadeCheck_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state);
    const host::ScopedGRoot bind{&c.root};
    for (auto _ : state) benchmark::DoNotOptimize(c.KindCheck());
}

void FacadeCheck_projectdecision(benchmark::State& state) {
    FacadeCase& c = CaseOf(state);
    const host::ScopedGRoot bind{&c.root};
    c.KindCheck();
    const std::shared_ptr<const psc::KeptSupportedProfiles> kept = c.manager->GetKeptSupportedProfiles();
    for (auto _ : state) c.KindDecision(*kept);
}

void FacadeSupportedList_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state);
    const host::ScopedGRoot bind{&c.root};
    for (auto _ : state) benchmark::DoNotOptimize(c.Supported());
}

// The floor: a deep copy and destruction of the structure the case reads.
void DeepCopy(benchmark::State& state, FacadeCase::Fill fill = FacadeCase::Fill::TrustedZone) {
    FacadeCase& c = CaseOf(state, fill);
    const zul::ObjectOperations* operations = c.read.descriptor()->operations;
    for (auto _ : state) {
        void* copy = operations->Create(c.read.get(), c.allocator.get());
        benchmark::DoNotOptimize(copy);
        operations->Destroy(copy);
        c.allocator->Free(copy);
    }
}
void FacadeGet_deepcopy(benchmark::State& state) { DeepCopy(state); }

// The host's share of the full list, for reading the figures: the task manager's read of the
// whole profile tree as the list makes it (without the settings mask: names, types and states, no
// settings records).
void FacadeSupportedList_hosttreeread(benchmark::State& state) {
    FacadeCase& c = CaseOf(state);
    const host::ScopedGRoot bind{&c.root};
    for (auto _ : state) {
        auto tree = std::make_unique<cTmProfileTree>();
        if (c.tessel.GetProfileInfo(nullptr, tree->object()) != 0) throw std::runtime_error("no tree");
        benchmark::DoNotOptimize(tree.get());
    }
}
void FacadeCheck_deepcopy(benchmark::State& state) { DeepCopy(state); }
void FacadeSupportedList_deepcopy(benchmark::State& state) { DeepCopy(state); }

void DeviceControlRead_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state, FacadeCase::Fill::TrustedDevices);
    for (auto _ : state) {
        zul::anydescrptr_t settings = c.Get();
        benchmark::DoNotOptimize(settings.get());
    }
}
void DeviceControlApply_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state, FacadeCase::Fill::TrustedDevices);
    for (auto _ : state) c.Apply();
}
void DeviceControlRead_deepcopy(benchmark::State& state) { DeepCopy(state, FacadeCase::Fill::TrustedDevices); }
void DeviceControlApply_deepcopy(benchmark::State& state) { DeepCopy(state, FacadeCase::Fill::TrustedDevices); }

void WebControlRead_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state, FacadeCase::Fill::WebRules);
    for (auto _ : state) {
        zul::anydescrptr_t settings = c.Get();
        benchmark::DoNotOptimize(settings.get());
    }
}
void WebControlApply_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state, FacadeCase::Fill::WebRules);
    for (auto _ : state) c.Apply();
}
void WebControlRead_deepcopy(benchmark::State& state) { DeepCopy(state, FacadeCase::Fill::WebRules); }
void WebControlApply_deepcopy(benchmark::State& state) { DeepCopy(state, FacadeCase::Fill::WebRules); }

void AppControlRead_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state, FacadeCase::Fill::AppRules);
    for (auto _ : state) {
        zul::anydescrptr_t settings = c.Get();
        benchmark::DoNotOptimize(settings.get());
    }
}
void AppControlApply_project(benchmark::State& state) {
    FacadeCase& c = CaseOf(state, FacadeCase::Fill::AppRules);
    for (auto _ : state) c.Apply();
}
void AppControlRead_deepcopy(benchmark::State& state) { DeepCopy(state, FacadeCase::Fill::AppRules); }
void AppControlApply_deepcopy(benchmark::State& state) { DeepCopy(state, FacadeCase::Fill::AppRules); }

#define COMPAT_DC_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(DeviceControlRead_project) COMPAT_DC_SIZES;
BENCHMARK(DeviceControlRead_deepcopy) COMPAT_DC_SIZES;
BENCHMARK(DeviceControlApply_project) COMPAT_DC_SIZES;
BENCHMARK(DeviceControlApply_deepcopy) COMPAT_DC_SIZES;
BENCHMARK(WebControlRead_project) COMPAT_DC_SIZES;
BENCHMARK(WebControlRead_deepcopy) COMPAT_DC_SIZES;
BENCHMARK(WebControlApply_project) COMPAT_DC_SIZES;
BENCHMARK(WebControlApply_deepcopy) COMPAT_DC_SIZES;
BENCHMARK(AppControlRead_project) COMPAT_DC_SIZES;
BENCHMARK(AppControlRead_deepcopy) COMPAT_DC_SIZES;
BENCHMARK(AppControlApply_project) COMPAT_DC_SIZES;
BENCHMARK(AppControlApply_deepcopy) COMPAT_DC_SIZES;

#define COMPAT_FACADE_STORES ->Arg(1)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(FacadeGet_project) COMPAT_FACADE_STORES;
BENCHMARK(FacadeGet_deepcopy) COMPAT_FACADE_STORES;
BENCHMARK(FacadeCheck_project) COMPAT_FACADE_STORES;
BENCHMARK(FacadeCheck_projectdecision) COMPAT_FACADE_STORES;
BENCHMARK(FacadeCheck_deepcopy) COMPAT_FACADE_STORES;
BENCHMARK(FacadeSupportedList_project) COMPAT_FACADE_STORES;
BENCHMARK(FacadeSupportedList_deepcopy) COMPAT_FACADE_STORES;
BENCHMARK(FacadeSupportedList_hosttreeread) COMPAT_FACADE_STORES;

}  // namespace
