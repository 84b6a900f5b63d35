// The loaded module served from several threads at once, as a real host serves it: threads read
// and apply different kinds through one facade, and through a facade each, over the host
// stand-in's shared services (the Tessel root with its heap and descriptors, the meta-info
// provider, the JSON writer factory and the structure serializer, the tracer, the allocator, the
// encryptors). Run under ThreadSanitizer in CI; in the plain build it checks that every call
// still answers as it does on one thread.
// The stand-in's task manager and the policy keeper in front of it are called from every thread
// as they are, with no lock of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat_host_process.h"
#include "host/profile_store/profile_store.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/zul_struct_to_json.h"
#include "policy_host_test.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::SettingsType;

// Kinds of the Local chain that the sample store fills, each with its own converter family.
struct Kind {
    const char* name;
    std::uint32_t serid;
};
constexpr Kind kKinds[] = {
    {"Miscellaneous", 0x1d3e35bd}, {"Exclusions", 0x852d0287}, {"MonitoredPorts", 0x44e2b601},
    {"Edr", 0xac143572},           {"Sandbox", 0x2864267d},
};
constexpr std::size_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);
constexpr int kThreads = 8;
constexpr int kRounds = 3;

// One task manager over the shared root, loaded from the sample store, with the
// locator that hands it out beside the host's shared services.
struct TaskManagerHost {
    host::TesselTaskManager tm;
    host::storage::PolicyTaskManager policies{tm};
    host::Ref<host::storage::TaskManagerProvider> provider =
        host::MakeRef<host::storage::TaskManagerProvider>(&policies);
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();

    explicit TaskManagerHost(host::TesselRoot& root) : tm(root) {
        host::profile_store::ProfileStore store;
        store.Load(compat_host_test::BundledSampleStore().string(), tm, &policies);
    }
};

// The facades of these tests are their own: each test releases what it created.
class ConcurrentFacadeTest : public e2e::PolicyHostTest {
protected:
    void SetUp() override { LoadSampleStore(); }

    // A locator with the shared services of this host and its own task manager.
    void ShareServices(TaskManagerHost& own) {
        host::ServiceLocator& l = *own.locator;
        l.Register<zul::ITracer>(tracer.get());
        l.Register<zul::IAllocator>(allocator.get());
        l.Register<zul::IMetaInfoProvider>(meta.get());
        l.Register<zul::IJsonFormatFactory>(json.get());
        l.Register<zul::IStructSerializer>(serializer.get());
        l.Register<ISettingsStringEncryptor>(encryptor.get());
        l.Register<IUiDataProtector>(uiProtector.get());
        l.Register<ITaskManagerProvider>(own.provider.get());
        services.Register(l);
    }

    pex::ISettingsCompatibilityFacade* CreateFacadeOn(zul::IServiceLocator* on) {
        zul::IObjectFactory* factory = nullptr;
        EXPECT_EQ(module.getObjectFactory(on, 0xf1d5a3fbu, &factory), 0u);
        if (!factory) return nullptr;
        void* out = nullptr;
        EXPECT_EQ(factory->CreateInstance(on, pex::ISettingsCompatibilityFacade::kIid, &out), 0u);
        factory->Release();
        return static_cast<pex::ISettingsCompatibilityFacade*>(out);
    }

    std::string Json(zul::IServiceLocator* on, const zul::anydescrptr_t& settings) {
        const zul::string8_t text = meta::helpers::ToJson(on, settings);
        return std::string(text.data(), text.size());
    }

    // What each kind reads on one thread, before the threads start.
    std::vector<std::string> ReadAlone(pex::ISettingsCompatibilityFacade& facade, zul::IServiceLocator* on) {
        std::vector<std::string> texts;
        for (const Kind& kind : kKinds) {
            zul::anydescrptr_t out;
            EXPECT_EQ(facade.GetSettings(kind.serid, out, SettingsType::Local), 0u) << kind.name;
            texts.push_back(Json(on, out));
        }
        return texts;
    }

    // Each thread reads its kinds, applies what it read, and reads again: every answer and every
    // text must be what one thread alone gets.
    struct Failure {
        std::atomic<int> count{0};
    };
    void Work(pex::ISettingsCompatibilityFacade& facade, zul::IServiceLocator* on, int thread,
              const std::vector<std::string>& expected, bool apply, Failure& failures) {
        for (int round = 0; round < kRounds; ++round) {
            const std::size_t k = static_cast<std::size_t>(thread + round) % kKindCount;
            zul::anydescrptr_t read;
            if (facade.GetSettings(kKinds[k].serid, read, SettingsType::Local) != 0u || Json(on, read) != expected[k]) {
                ++failures.count;
                continue;
            }
            if (!apply) continue;
            if (facade.ApplySettings(read, SettingsType::Local) != 0u) ++failures.count;
            zul::anydescrptr_t again;
            if (facade.GetSettings(kKinds[k].serid, again, SettingsType::Local) != 0u ||
                Json(on, again) != expected[k])
                ++failures.count;
        }
    }
};

TEST_F(ConcurrentFacadeTest, ThreadsReadAndApplyDifferentKindsThroughOneFacade) {
    pex::ISettingsCompatibilityFacade* facade = CreateFacade();
    ASSERT_NE(facade, nullptr);
    const std::vector<std::string> expected = ReadAlone(*facade, Locator());
    Failure failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { Work(*facade, Locator(), t, expected, true, failures); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.count.load(), 0);
    facade->Release();
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

TEST_F(ConcurrentFacadeTest, ThreadsReadAndApplyDifferentKindsThroughAFacadeEach) {
    std::vector<std::unique_ptr<TaskManagerHost>> hosts;
    std::vector<pex::ISettingsCompatibilityFacade*> facades;
    for (int t = 0; t < kThreads; ++t) {
        hosts.push_back(std::make_unique<TaskManagerHost>(root));
        ShareServices(*hosts.back());
        facades.push_back(CreateFacadeOn(hosts.back()->locator.get()));
        ASSERT_NE(facades.back(), nullptr);
    }
    const std::vector<std::string> expected = ReadAlone(*facades[0], hosts[0]->locator.get());
    Failure failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(
            [&, t] { Work(*facades[t], hosts[t]->locator.get(), t, expected, true, failures); });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.count.load(), 0);
    for (pex::ISettingsCompatibilityFacade* facade : facades) facade->Release();
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

}  // namespace
