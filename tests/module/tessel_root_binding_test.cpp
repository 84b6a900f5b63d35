// Binding g_root through the host's root provider: once, retried after a failure, never to null.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/module_services/groot_provider.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tessel/tessel_root.h"
#include "host/tracer.h"
#include "module/tessel_root_binding.h"
#include "zul/exceptions.h"

namespace {

using pex_settings_compatibility::BindTesselRoot;

// g_root is a global shared by the whole process, so each test starts with it unbound and with a
// provider, locator and tracer of its own.
class TesselRootBindingTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot unbound{nullptr};  // restores whatever was bound before the test
    host::Ref<host::module_services::GRootProvider> provider = host::MakeRef<host::module_services::GRootProvider>(&root);
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();

    void SetUp() override {
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<ts_zul::IGRootProvider>(provider.get());
    }
    // Counts only lookups of the root provider, so that lookups of the tracer do not disturb the
    // numbers.
    std::uint32_t Lookups() const { return locator->LookupCount(ts_zul::IGRootProvider::kIid); }
};

TEST_F(TesselRootBindingTest, BindsOnceAndThenAsksNoMore) {
    ASSERT_EQ(BindTesselRoot(locator.get()), 0u);
    EXPECT_EQ(g_root, &root);
    EXPECT_EQ(provider->RefCount(), 2u);  // the test's and the locator's: the binding kept none
    // Succeeds again without a new lookup or provider call, as the counts of 1 below show: a root
    // that is already bound is enough.
    ASSERT_EQ(BindTesselRoot(locator.get()), 0u);
    EXPECT_EQ(Lookups(), 1u);
    EXPECT_EQ(provider->Calls(), 1u);
    EXPECT_TRUE(tracer->Texts(300).empty());
}

TEST_F(TesselRootBindingTest, AMissingOrFailingProviderFailsEveryRequestUntilItAnswers) {
    locator->Unregister(ts_zul::IGRootProvider::kIid);
    EXPECT_EQ(BindTesselRoot(locator.get()), host::ServiceLocator::kMissingServiceResult);
    EXPECT_EQ(BindTesselRoot(locator.get()), host::ServiceLocator::kMissingServiceResult);
    // One lookup for each failed request: the failure is not remembered, which is what lets a
    // provider registered later be found.
    EXPECT_EQ(Lookups(), 2u);
    EXPECT_EQ(g_root, nullptr);

    locator->Register<ts_zul::IGRootProvider>(provider.get());
    provider->Fail(0x80000040u);
    // The provider's own code reaches the caller unchanged, and g_root stays null, so the next
    // request tries again.
    EXPECT_EQ(BindTesselRoot(locator.get()), 0x80000040u);
    EXPECT_EQ(g_root, nullptr);

    provider->Fail(0);
    EXPECT_EQ(BindTesselRoot(locator.get()), 0u);
    EXPECT_EQ(g_root, &root);

    const auto failures = tracer->Texts(300);
    // Two lines for the missing provider and one for the failing one; the request that succeeded
    // adds none.
    ASSERT_EQ(failures.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    for (const std::string& line : failures) EXPECT_EQ(line.rfind("groot_initializer\t", 0), 0u) << line;
    EXPECT_NE(failures[2].find("zul_factory_tessel_initializer"), std::string::npos) << failures[2];
}

// The provider reports success here but hands out no root. Binding has to answer a failure of its
// own, and since g_root is left null, a later request can still bind.
TEST_F(TesselRootBindingTest, ARootOfNullIsAFailureNotABinding) {
    host::ReportRecorder reports;
    provider->HandOutNull(true);
    EXPECT_EQ(BindTesselRoot(locator.get()), zul::eExceptionHasNoResultCode);
    EXPECT_EQ(g_root, nullptr);
    provider->HandOutNull(false);
    EXPECT_EQ(BindTesselRoot(locator.get()), 0u);
    EXPECT_EQ(g_root, &root);
}

TEST_F(TesselRootBindingTest, WithoutALocatorNothingIsBound) {
    host::ReportRecorder reports;
    EXPECT_EQ(BindTesselRoot(nullptr), zul::eInvalidArgument);
    EXPECT_EQ(g_root, nullptr);
    // The report carries the text of the failed condition, which shows that the null locator was
    // caught by the argument check.
    EXPECT_EQ(reports.CountOf("sl && iface"), 1u);
}

TEST_F(TesselRootBindingTest, ConcurrentFirstRequestsAllBindTheSameRoot) {
    std::vector<std::thread> threads;
    // The results start at 1, so a thread that never stored its answer would fail the check for 0.
    std::vector<zul::result_t> results(8, 1);
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own element, and the vector is not resized meanwhile, so no lock is needed.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = BindTesselRoot(locator.get()); });
    // All threads are joined before the results are read; reading earlier would race with their
    // writes.
    for (std::thread& t : threads) t.join();
    for (zul::result_t rc : results) EXPECT_EQ(rc, 0u);
    EXPECT_EQ(g_root, &root);
    // Only a lower bound: the test allows several threads to reach the provider before one of them
    // has bound the root.
    EXPECT_GE(provider->Calls(), 1u);
}

}  // namespace
