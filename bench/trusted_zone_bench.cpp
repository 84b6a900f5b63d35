// Reading and applying a trusted zone of n entries (half scan exclusions, half trusted
// applications, a few groups) through the trusted-zone converter over the profile store,
// against a deep copy of the compatible structure it reads, by the descriptor's operations.
// The apply alternates two structures that differ in every element, so that each apply replaces
// the whole zone. De-duplication and group pruning must keep both at n log n at worst.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bridge/dependent_profile.h"
#include "bridge/tessel/root.h"
#include "converters/app/trusted_zone_settings_converter.h"
#include "host/counting_allocator.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "host/tracer.h"
#include "meta/object_operations.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "storage/legacy_settings_facade.h"
#include "schema/gen/schema/trusted_zone.h"

namespace {

namespace psc = pex_settings_compatibility;
using Settings = psc::ExclusionsSettings::Settings;

constexpr std::size_t kGroups = 16;

void Set(cStringObj& target, const std::string& text) {
    if (target.assign(text.c_str(), tessel::cCP_ANSI) != 0) throw std::runtime_error("assign failed");
}

// A group's id: "g" and its number.
std::string GroupId(std::size_t n) {
    std::string id = std::to_string(n);
    id.insert(id.begin(), 'g');
    return id;
}

template <class T>
T& Append(cVector<T>& list) {
    if (list.emplace_back() != 0) throw std::runtime_error("append failed");
    return list[list.size() - 1];
}

// The host around the store: the root with the trusted zone's records, the task manager with
// the three profiles, and the services the store asks for.
struct TrustedZoneCase {
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::TesselTaskManager tessel{root};
    host::storage::PolicyTaskManager tm{tessel};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::storage::SettingsStringEncryptor> encryptor =
        host::MakeRef<host::storage::SettingsStringEncryptor>();
    host::Ref<host::storage::TaskManagerProvider> tmProvider = host::MakeRef<host::storage::TaskManagerProvider>(&tm);
    psc::AllowedProfiles allowed;
    Settings read;
    // A zone of the same shape whose every entry differs from read's; the apply alternates them.
    Settings other;
    bool applyOther = false;
    const zul::ObjectOperations* operations = psc::SchemaTraits<Settings>::descriptor.operations;

    // variant goes into every entry's texts, so two variants differ in every element.
    explicit TrustedZoneCase(std::size_t entries, const std::string& variant = "") {
        host::RegisterTrustedZoneRecords(root);
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<ISettingsStringEncryptor>(encryptor.get());
        locator->Register<ITaskManagerProvider>(tmProvider.get());
        for (const psc::DependentProfile& p : psc::TrustedZoneSettingsConverter::GetDependentProfiles())
            allowed.emplace(p.name, p);

        ProductSettings product;
        AddProfile("Product", "Product", *product.object());
        TrustedZoneSettings zone;
        zone.m_threatCategories = 0x3f;
        for (std::size_t g = 0; g < kGroups; ++g) {
            TrustedZoneExclusionGroup& group =
                Append(g % 2 ? zone.m_trustedApplicationGroups : zone.m_scanExclusionGroups);
            Set(group.m_name, "group " + variant + std::to_string(g));
            Set(group.m_id, GroupId(g));
        }
        for (std::size_t i = 0; i < entries / 2; ++i) {
            TrustedZoneExclusion& e = Append(zone.m_scanExclusions);
            e.m_enabled = 1;
            e.m_contentFlags = 1;
            Set(e.m_objectMask.m_objectPath, "C:\\data\\folder" + variant + std::to_string(i) + "\\*.tmp");
            Set(e.m_comment, "exclusion " + variant + std::to_string(i));
            Set(e.m_userTag, GroupId((2 * i) % kGroups));
        }
        for (std::size_t i = 0; i < entries - entries / 2; ++i) {
            TrustedApplication& a = Append(zone.m_trustedApplications);
            a.m_enabled = 1;
            a.m_processMatch = i % 3 == 0 ? 2 : 1;
            a.m_exclusionFlags = 16 | 4;
            Set(a.m_filePath, "C:\\Programs\\app" + variant + std::to_string(i) + ".exe");
            Set(Append(a.m_hosts), "10." + std::to_string(i % 250) + ".0.1:443");
            Set(a.m_userTag, GroupId((2 * i + 1) % kGroups));
        }
        AddProfile("TrustedZoneTask", "trusted_zone_task", *zone.object());
        ApplicationManagerSettings appman;
        appman.m_useCertificateStorage = 1;
        Set(appman.m_certificateStorageName, "Root");
        AddProfile("ApplicationManager", "appman", *appman.object());

        read = Read();
        const auto& z = read.scanExclusionsAndTrustedZone;
        if (z.scanExclusions.value.size() + z.trustedApplications.value.size() +
                z.trustedApplicationsWithHash.value.size() !=
            entries)
            throw std::runtime_error("the read lost entries");
    }

    // The records of this root free their strings through g_root; other cases may have bound theirs.
    ~TrustedZoneCase() { g_root = &root; }

    void AddProfile(const char* name, const char* type, const zul::SerializableObject& settings) {
        if (!tessel.AddProfile(name, type) || tessel.SetSettings(name, settings) != 0)
            throw std::runtime_error(std::string("cannot add the profile ") + name);
    }
    // A read goes through a store made for reading, as the facade's GetSettings makes it (it keeps
    // no copy for a rollback); an apply through one that may write.
    std::unique_ptr<psc::LegacySettingsFacade> Store(std::uint8_t write) {
        return std::make_unique<psc::LegacySettingsFacade>(locator.get(), psc::SettingsType::Local, allowed, &tm,
                                                           std::nullopt, std::nullopt, write, 3);
    }
    Settings Read() {
        auto store = Store(0);
        return psc::TrustedZoneSettingsConverter(locator.get()).GetSettings(*store);
    }
    void Apply() {
        auto store = Store(1);
        psc::TrustedZoneSettingsConverter(locator.get()).ApplySettings(applyOther ? other : read, *store);
        store->SaveChanges();
        applyOther = !applyOther;
    }
};

TrustedZoneCase& CaseOf(const benchmark::State& state) {
    static std::map<std::int64_t, std::unique_ptr<TrustedZoneCase>> cases;
    auto& slot = cases[state.range(0)];
    if (!slot) {
        const auto entries = static_cast<std::size_t>(state.range(0));
        slot = std::make_unique<TrustedZoneCase>(entries);
        slot->other = TrustedZoneCase(entries, "b").read;
        g_root = &slot->root;
    }
    return *slot;
}

// The reference of both cases: a deep copy of the structure the converter reads.
void DeepCopy(benchmark::State& state) {
    TrustedZoneCase& c = CaseOf(state);
    for (auto _ : state) {
        void* copy = c.operations->Create(&c.read, c.allocator.get());
        benchmark::DoNotOptimize(copy);
        c.operations->Destroy(copy);
        c.allocator->Free(copy);
    }
}

void TrustedZoneRead_project(benchmark::State& state) {
    TrustedZoneCase& c = CaseOf(state);
    const host::ScopedGRoot bind{&c.root};
    for (auto _ : state) {
        Settings settings = c.Read();
        benchmark::DoNotOptimize(&settings);
    }
}
void TrustedZoneRead_deepcopy(benchmark::State& state) { DeepCopy(state); }

void TrustedZoneApply_project(benchmark::State& state) {
    TrustedZoneCase& c = CaseOf(state);
    const host::ScopedGRoot bind{&c.root};
    for (auto _ : state) c.Apply();
}
void TrustedZoneApply_deepcopy(benchmark::State& state) { DeepCopy(state); }

#define COMPAT_TZ_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(TrustedZoneRead_project) COMPAT_TZ_SIZES;
BENCHMARK(TrustedZoneRead_deepcopy) COMPAT_TZ_SIZES;
BENCHMARK(TrustedZoneApply_project) COMPAT_TZ_SIZES;
BENCHMARK(TrustedZoneApply_deepcopy) COMPAT_TZ_SIZES;

}  // namespace
