// The settings-manager provider and its class factory, through their interfaces as the host
// holds them: interface answers, reference counts, the module's live-object count, and
// managers that live on their own.
#include <gtest/gtest.h>

#include "manager/settings_manager_provider.h"
#include "settings_manager_test_support.h"
#include "zul/exceptions.h"

namespace manager_test {
namespace {

// Expected from QueryInterface and CreateInstance alike when the object lacks the interface asked
// for.
constexpr zul::result_t kNoInterface = 0x80000001u;

// The count covers factories and providers; managers do not add to it, as the test of their
// independence shows.
std::uint32_t LiveObjects() { return zul::detail::GetModuleObjectCount(); }

class SettingsManagerProviderTest : public ManagerFixture {
protected:
    // Taken before the test body creates anything. The destructor compares again, so a test that
    // misses a Release on a factory or provider fails even if its own checks pass.
    SettingsManagerProviderTest() : start(LiveObjects()) {}
    ~SettingsManagerProviderTest() override { EXPECT_EQ(LiveObjects(), start); }

    // The caller owns the one reference the provider is created with and must call Release.
    pex::ISettingsManagerProvider* NewProvider() {
        return pex::SettingsManagerProvider::Create({host.sl()});
    }

    const std::uint32_t start;
};

TEST_F(SettingsManagerProviderTest, TheFactoryBuildsAProviderForTheProvidersInterfaceAndCountsBoth) {
    zul::IObjectFactory* factory = pex::CreateSettingsManagerProviderFactory();
    EXPECT_EQ(LiveObjects(), start + 1);
    void* out = nullptr;
    // Id 0 answers the same object as the factory's own id. Each successful query adds a
    // reference, which the loop gives back at once.
    for (std::uint32_t iid : {0u, zul::IObjectFactory::kIid}) {
        ASSERT_EQ(factory->QueryInterface(iid, &out), 0u);
        EXPECT_EQ(out, factory);
        factory->Release();
    }
    out = nullptr;
    ASSERT_EQ(factory->CreateInstance(host.sl(), pex::ISettingsManagerProvider::kIid, &out), 0u);
    auto* provider = static_cast<pex::ISettingsManagerProvider*>(out);
    EXPECT_EQ(LiveObjects(), start + 2);
    // The host's reference is the only one.
    EXPECT_EQ(provider->AddRef(), 2u);
    EXPECT_EQ(provider->Release(), 1u);
    EXPECT_EQ(provider->Release(), 0u);
    EXPECT_EQ(LiveObjects(), start + 1);
    // Zero shows that the queries above were balanced and that the released provider left no
    // reference on the factory.
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(SettingsManagerProviderTest, AnInterfaceTheProviderLacksLeavesNoProviderAlive) {
    zul::IObjectFactory* factory = pex::CreateSettingsManagerProviderFactory();
    const std::uint32_t locatorRefs = host.locator->RefCount();
    // A recognisable value instead of null, to show that a failed CreateInstance does not write to
    // the out pointer at all.
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(factory->CreateInstance(host.sl(), zul::IObjectFactory::kIid, &out), kNoInterface);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    // Only the factory is left: whatever was built to be asked for the interface is gone, and so
    // is its reference on the locator.
    EXPECT_EQ(LiveObjects(), start + 1);
    EXPECT_EQ(host.locator->RefCount(), locatorRefs);
    factory->Release();
}

TEST_F(SettingsManagerProviderTest, CreateInstanceWithoutMemoryAnswersTheFailureAndLeavesNothing) {
    zul::IObjectFactory* factory = pex::CreateSettingsManagerProviderFactory();
    // Armed only after the factory exists, so the allocation that fails is the first one made
    // inside CreateInstance.
    platform::heap_control::FailAllocationNumber(1);
    void* out = nullptr;
    EXPECT_TRUE(zul::Failed(factory->CreateInstance(host.sl(), pex::ISettingsManagerProvider::kIid, &out)));
    EXPECT_EQ(out, nullptr);
    platform::heap_control::Reset();
    EXPECT_EQ(LiveObjects(), start + 1);
    factory->Release();
}

TEST_F(SettingsManagerProviderTest, QueryInterfaceAnswersTheObjectForItsTwoIdsOnly) {
    pex::ISettingsManagerProvider* provider = NewProvider();
    void* out = nullptr;
    for (std::uint32_t iid : {0u, pex::ISettingsManagerProvider::kIid}) {
        out = nullptr;
        ASSERT_EQ(provider->QueryInterface(iid, &out), 0u);
        EXPECT_EQ(out, provider);
    }
    // Two references more than the creation's.
    EXPECT_EQ(provider->Release(), 2u);
    EXPECT_EQ(provider->Release(), 1u);
    out = nullptr;
    // Failed queries must add no reference. The count went 3, 2, 1 with the releases above, so the
    // last Release has to reach 0.
    EXPECT_EQ(provider->QueryInterface(0x12cbdfc2u, &out), kNoInterface);
    EXPECT_EQ(provider->QueryInterface(zul::IObjectFactory::kIid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(provider->Release(), 0u);
}

TEST_F(SettingsManagerProviderTest, ManagersAreIndependentOfEachOtherAndOfTheProvider) {
    pex::ISettingsManagerProvider* provider = NewProvider();
    pex::SettingsManagerPtr local = provider->CreateSettingsManager(pex::SettingsType::Local);
    pex::SettingsManagerPtr console = provider->CreateSettingsManager(pex::SettingsType::Console);
    provider->Release();
    // Back at the start while both managers are alive: the provider is destroyed by its Release,
    // and no manager keeps it.
    EXPECT_EQ(LiveObjects(), start);
    local.reset();
    // Asked after the provider and the other manager are gone. 25 is also the length of the
    // Console chain in the kinds table.
    EXPECT_EQ(console->GetSupportedSettings().size(), 25u);
    EXPECT_EQ(console->Type(), pex::SettingsType::Console);
}

TEST_F(SettingsManagerProviderTest, AnyTypeIsAcceptedAndFailsInTheOperations) {
    pex::ISettingsManagerProvider* provider = NewProvider();
    // Creation does not check the range of the type; the value 9 is first turned down when an
    // operation runs.
    pex::SettingsManagerPtr manager = provider->CreateSettingsManager(static_cast<pex::SettingsType>(9));
    ASSERT_NE(manager, nullptr);
    EXPECT_THROW(manager->GetSettings(0x4b741d57, storage), zul::RuntimeError);
    EXPECT_THROW(manager->GetSupportedSettings(), zul::RuntimeError);
    provider->Release();
}

TEST_F(SettingsManagerProviderTest, AManagerThatCannotBeBuiltLeavesNothing) {
    pex::ISettingsManagerProvider* provider = NewProvider();
    host.locator->Unregister(zul::ITracer::kIid);
    // Taken after the tracer is removed, so the comparison covers only the failed creation.
    const std::int64_t heap = platform::heap_control::LiveBlocks();
    const std::uint32_t locatorRefs = host.locator->RefCount();
    EXPECT_THROW(provider->CreateSettingsManager(pex::SettingsType::Policy), zul::GetInterfaceException);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), heap);
    EXPECT_EQ(host.locator->RefCount(), locatorRefs);
    platform::heap_control::FailAllocationNumber(1);
    // The tracer is still missing, but the memory for the manager is requested before its
    // constructor runs, so bad_alloc comes first and not GetInterfaceException.
    EXPECT_THROW(provider->CreateSettingsManager(pex::SettingsType::Policy), std::bad_alloc);
    platform::heap_control::Reset();
    provider->Release();
}

TEST_F(SettingsManagerProviderTest, ANullLocatorIsReported) {
    // Two separate checks report the null locator, once each, and neither stops the creation: a
    // provider still comes back and has to be released.
    pex::ISettingsManagerProvider* provider = pex::SettingsManagerProvider::Create({nullptr});
    EXPECT_EQ(reports.CountOf("m_params.serviceLocator"), 1u);
    EXPECT_EQ(reports.CountOf("m_interface"), 1u);
    provider->Release();
}

}  // namespace
}  // namespace manager_test
