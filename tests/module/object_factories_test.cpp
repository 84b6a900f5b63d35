// The module's factory entry in process: the paths that a loaded module cannot be driven into
// from outside (an exhausted heap).
#include "module/object_factories.h"

#include <gtest/gtest.h>

#include "host/module_services/groot_provider.h"
#include "host/service_locator.h"
#include "host/tessel/tessel_root.h"
#include "host/tracer.h"
#include "platform/process_heap.h"
#include "zul/object.h"

namespace {

using pex_settings_compatibility::GetObjectFactory;

// Starts with no root bound, so the factory entry has to get it from the provider in the locator.
// That makes registering the provider in SetUp a condition for the first successful call.
class ObjectFactoriesTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot unbound{nullptr};  // restores whatever was bound before the test
    host::Ref<host::module_services::GRootProvider> provider =
        host::MakeRef<host::module_services::GRootProvider>(&root);
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();

    void SetUp() override {
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<ts_zul::IGRootProvider>(provider.get());
    }
};

TEST_F(ObjectFactoriesTest, AFactoryThatCannotBeAllocatedIsOutOfMemory) {
    const std::uint32_t before = zul::detail::GetModuleObjectCount();
    zul::IObjectFactory* factory = nullptr;
    // Done while the heap still works, so that the failures below come from allocating the factory
    // and not from binding the root.
    ASSERT_EQ(GetObjectFactory(locator.get(), 0xf1d5a3fbu, &factory), 0u);  // binds the root
    factory->Release();
    for (std::uint32_t clsid : {0xf1d5a3fbu, 0x12cbdfc2u}) {
        SCOPED_TRACE(clsid);
        platform::heap_control::FailAllAllocations(true);
        // A non-null value that is never followed. Finding null afterwards proves that the failing
        // call wrote it.
        factory = reinterpret_cast<zul::IObjectFactory*>(&factory);
        EXPECT_EQ(GetObjectFactory(locator.get(), clsid, &factory), 0x80000041u);
        // Allocation is restored before the checks, which may need memory themselves.
        platform::heap_control::FailAllAllocations(false);
        EXPECT_EQ(factory, nullptr);
        EXPECT_EQ(zul::detail::GetModuleObjectCount(), before);
    }
    // The answer 0 allows unloading and 1 refuses it. Objects that were alive before this test
    // still count.
    EXPECT_EQ(pex_settings_compatibility::CanUnloadModule(), before == 0 ? 0u : 1u);
}

TEST_F(ObjectFactoriesTest, AProviderThatCannotBeMadeIsTracedByItsFactory) {
    zul::IObjectFactory* factory = nullptr;
    ASSERT_EQ(GetObjectFactory(locator.get(), 0x12cbdfc2u, &factory), 0u);
    const std::uint32_t withFactory = zul::detail::GetModuleObjectCount();
    // Points at itself as a marker. Unlike the factory entry, which writes null, CreateInstance
    // leaves the output as it was when it fails.
    void* out = &out;
    platform::heap_control::FailAllAllocations(true);
    EXPECT_EQ(factory->CreateInstance(locator.get(), 0x624df1b6u, &out), 0x80000041u);
    platform::heap_control::FailAllAllocations(false);
    EXPECT_EQ(out, &out);
    // Only the factory itself may still be counted, so no half-made provider is left.
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), withFactory);
    const auto failures = tracer->Texts(300);
    ASSERT_EQ(failures.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(failures[0].rfind("Object2Factory", 0), 0u) << failures[0];
    factory->Release();
}

// The call has nowhere to store a factory, so it must answer with an error code and not write
// through the pointer.
TEST_F(ObjectFactoriesTest, ANullOutParameterIsRefused) {
    EXPECT_EQ(GetObjectFactory(locator.get(), 0xf1d5a3fbu, nullptr), zul::eInvalidArgument);
}

}  // namespace
