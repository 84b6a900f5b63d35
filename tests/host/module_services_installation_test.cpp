// The host's standalone-mode, profile-availability, feature-installation, light-agent and
// Tessel-root services, reached through the locator by id as the module reaches them.
#include <gtest/gtest.h>

#include "host/module_services/module_services.h"
#include "host/tessel/tessel_root.h"

namespace {

using namespace pex_settings_compatibility;
using host::module_services::ModuleServices;

// The name is what the availability service matches and logs. The type only fills the structure
// here.
DependentProfile Profile(const char* name, const char* type) {
    return DependentProfile(zul::string8_t(name), zul::string8_t(type), false);
}

// Asks the locator by the interface's own id, so the cast from void* goes back to the type that
// was requested. A failed lookup gives an empty Ref, and the result code is passed on when the
// caller wants it.
template <class I>
host::Ref<I> LookUp(host::ServiceLocator& locator, zul::result_t* rc = nullptr) {
    void* out = nullptr;
    const zul::result_t r = locator.GetInterface(I::kIid, 0, &out);
    if (rc) *rc = r;
    return host::Ref<I>(zul::Succeeded(r) ? static_cast<I*>(out) : nullptr);
}

class InstallationServicesTest : public ::testing::Test {
protected:
    // The order of these members matters: services is built with the address of root, so root must
    // come first and is destroyed after it.
    host::TesselRoot root;
    ModuleServices services{&root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();

    void SetUp() override { services.Register(*locator); }
};

TEST_F(InstallationServicesTest, EveryServiceIsFoundByItsIdAndTheCustomizationOnlyOnRequest) {
    EXPECT_TRUE(LookUp<IStandaloneModeProvider>(*locator));
    EXPECT_TRUE(LookUp<IProfileAvailability>(*locator));
    EXPECT_TRUE(LookUp<IFeatureInstallation>(*locator));
    EXPECT_TRUE(LookUp<ILightAgentMode>(*locator));
    EXPECT_TRUE(LookUp<ILocalizedTextProvider>(*locator));
    EXPECT_TRUE(LookUp<ts_zul::IGRootProvider>(*locator));
    zul::result_t rc = 0;
    // Register leaves the customisation out, so the lookup must report a missing service until it
    // is added explicitly.
    EXPECT_FALSE(LookUp<ISettingsCompatibilityCustomization>(*locator, &rc));
    EXPECT_EQ(rc, host::ServiceLocator::kMissingServiceResult);
    services.RegisterCustomization(*locator);
    EXPECT_TRUE(LookUp<ISettingsCompatibilityCustomization>(*locator));
}

TEST_F(InstallationServicesTest, StandaloneModeAnswersTheSetModeOrTheInjectedFailure) {
    auto provider = LookUp<IStandaloneModeProvider>(*locator);
    // Preset to a value the service does not hold, so that the default mode of 0 is seen to be
    // written.
    std::uint32_t mode = 99;
    ASSERT_EQ(provider->GetStandaloneMode(&mode), 0u);
    EXPECT_EQ(mode, 0u);
    services.standalone->SetMode(4);
    ASSERT_EQ(provider->GetStandaloneMode(&mode), 0u);
    EXPECT_EQ(mode, 4u);
    services.standalone->Fail(zul::eAccessDenied);
    // A failing call must leave the caller's value alone, hence a preset that differs from the
    // mode of 4 set earlier.
    mode = 7;
    EXPECT_EQ(provider->GetStandaloneMode(&mode), zul::eAccessDenied);
    EXPECT_EQ(mode, 7u);
    // The failed call counts as well.
    EXPECT_EQ(services.standalone->Calls(), 3u);
}

TEST_F(InstallationServicesTest, ProfileAvailabilityByNameWithDefaultAndFailuresThatLeaveTheAnswer) {
    auto service = LookUp<IProfileAvailability>(*locator);
    services.availability->SetAvailable("Firewall", false);
    bool available = false;
    ASSERT_EQ(service->IsProfileAvailable(Profile("Web_Monitoring", "wm"), &available), 0u);
    EXPECT_TRUE(available);
    ASSERT_EQ(service->IsProfileAvailable(Profile("Firewall", "fw"), &available), 0u);
    EXPECT_FALSE(available);
    // The default applies to names without a setting of their own. "Other" was never set, so its
    // answer turns from available to not available.
    services.availability->SetDefault(false);
    available = true;
    ASSERT_EQ(service->IsProfileAvailable(Profile("Other", "x"), &available), 0u);
    EXPECT_FALSE(available);

    // A failing call writes nothing: the caller's preset stays.
    services.availability->FailFor("Mail_Monitoring", zul::eUnexpected);
    available = true;
    EXPECT_EQ(service->IsProfileAvailable(Profile("Mail_Monitoring", "mm"), &available), zul::eUnexpected);
    EXPECT_TRUE(available);
    // This failure has no name attached, so it also hits "Web_Monitoring", which answered normally
    // before.
    services.availability->Fail(zul::eAccessDenied);
    EXPECT_EQ(service->IsProfileAvailable(Profile("Web_Monitoring", "wm"), &available), zul::eAccessDenied);
    // Questions that ended in a failure are logged too, and a repeated name is kept twice.
    EXPECT_EQ(services.availability->Asked(),
              (std::vector<std::string>{"Web_Monitoring", "Firewall", "Other", "Mail_Monitoring", "Web_Monitoring"}));
}

TEST_F(InstallationServicesTest, OnlyTheMostRecentQuestionsAreKept) {
    auto service = LookUp<IProfileAvailability>(*locator);
    bool available = false;
    // Three more than are kept, so P0, P1 and P2 drop out and P3 becomes the oldest.
    const std::size_t asked = host::module_services::AskedNames::kKept + 3;
    for (std::size_t i = 0; i < asked; ++i)
        ASSERT_EQ(service->IsProfileAvailable(Profile(("P" + std::to_string(i)).c_str(), "x"), &available), 0u);
    const std::vector<std::string> kept = services.availability->Asked();
    ASSERT_EQ(kept.size(), host::module_services::AskedNames::kKept);
    EXPECT_EQ(kept.front(), "P3");
    EXPECT_EQ(kept.back(), "P" + std::to_string(asked - 1));
}

// However often the kept names have gone round, they are the most recent ones, oldest first.
TEST_F(InstallationServicesTest, TheKeptQuestionsAreTheLatestInOrderAfterAnyNumberOfRounds) {
    constexpr std::size_t kKept = host::module_services::AskedNames::kKept;
    // The counts surround the points where storage fills up and starts again: a single name, one
    // short of full, exactly full, one over, and more than two rounds.
    for (const std::size_t asked : {std::size_t{1}, kKept - 1, kKept, kKept + 1, 2 * kKept + 7}) {
        SCOPED_TRACE(asked);
        host::TesselRoot otherRoot;
        // A fresh set of services for each count, so that names from the round before do not show
        // up in the list.
        ModuleServices fresh{&otherRoot};
        bool available = false;
        for (std::size_t i = 0; i < asked; ++i) {
            // Names of every length, so that a slot written over holds a longer or shorter one.
            const std::string name = "P" + std::string(i % 40, 'x') + std::to_string(i);
            ASSERT_EQ(fresh.availability->IsProfileAvailable(Profile(name.c_str(), "x"), &available), 0u);
        }
        const std::vector<std::string> kept = fresh.availability->Asked();
        // Until the storage is full everything asked is still there.
        const std::size_t expected = asked < kKept ? asked : kKept;
        ASSERT_EQ(kept.size(), expected);
        for (std::size_t j = 0; j < expected; ++j) {
            // Turns a position in the kept list into the number of the question. With 2 * kKept +
            // 7 asked, position 0 holds question kKept + 7.
            const std::size_t i = asked - expected + j;
            ASSERT_EQ(kept[j], "P" + std::string(i % 40, 'x') + std::to_string(i)) << j;
        }
    }
}

TEST_F(InstallationServicesTest, FeatureInstallationKnowsItsInstalledFeatures) {
    auto service = LookUp<IFeatureInstallation>(*locator);
    // Preset to true, so the answer for a feature that is not installed has to be written.
    bool installed = true;
    ASSERT_EQ(service->IsFeatureInstalled("MSBitLockerFeature", &installed), 0u);
    EXPECT_FALSE(installed);
    services.features->Install("MSBitLockerFeature");
    ASSERT_EQ(service->IsFeatureInstalled("MSBitLockerFeature", &installed), 0u);
    EXPECT_TRUE(installed);
    EXPECT_EQ(service->IsFeatureInstalled(nullptr, &installed), zul::eInvalidArgument);
    // The failure set for this name wins although the feature is installed.
    services.features->FailFor("MSBitLockerFeature", zul::eNotFound);
    EXPECT_EQ(service->IsFeatureInstalled("MSBitLockerFeature", &installed), zul::eNotFound);
    // Uninstalling and clearing the failure are separate steps. The next call succeeds again and
    // shows the feature gone.
    services.features->Uninstall("MSBitLockerFeature");
    services.features->FailFor("MSBitLockerFeature", 0);
    ASSERT_EQ(service->IsFeatureInstalled("MSBitLockerFeature", &installed), 0u);
    EXPECT_FALSE(installed);
}

TEST_F(InstallationServicesTest, LightAgentModeAnswersItsFlagOrTheInjectedFailure) {
    auto service = LookUp<ILightAgentMode>(*locator);
    bool light = true;
    ASSERT_EQ(service->IsLightAgentMode(&light), 0u);
    EXPECT_FALSE(light);
    services.lightAgent->Set(true);
    ASSERT_EQ(service->IsLightAgentMode(&light), 0u);
    EXPECT_TRUE(light);
    services.lightAgent->Fail(zul::eOutOfMemory);
    EXPECT_EQ(service->IsLightAgentMode(&light), zul::eOutOfMemory);
    // All three calls count, including the one that failed.
    EXPECT_EQ(services.lightAgent->Calls(), 3u);
}

TEST_F(InstallationServicesTest, RootProviderHandsOutTheHostRootOrTheInjectedAnswer) {
    auto provider = LookUp<ts_zul::IGRootProvider>(*locator);
    tessel::cRoot* out = nullptr;
    ASSERT_EQ(provider->GetRoot(&out), tessel::errOK);
    EXPECT_EQ(out, &root);
    // Success with a null root is an answer of its own, different from a failure.
    services.groot->HandOutNull(true);
    ASSERT_EQ(provider->GetRoot(&out), tessel::errOK);
    EXPECT_EQ(out, nullptr);
    services.groot->Fail(0x80000040u);
    // The last answer left a null here, so a real address is put back to show that the failing
    // call does not write.
    out = &root;
    EXPECT_EQ(provider->GetRoot(&out), 0x80000040u);
    EXPECT_EQ(out, &root);
    // The injected failure is answered before the argument is checked. Once it is cleared, the
    // same null argument gives the parameter error instead.
    EXPECT_EQ(provider->GetRoot(nullptr), 0x80000040u);
    services.groot->Fail(0);
    EXPECT_EQ(provider->GetRoot(nullptr), tessel::errPARAMETER_INVALID);
    // The calls with a null argument are counted as well.
    EXPECT_EQ(services.groot->Calls(), 5u);
}

TEST_F(InstallationServicesTest, AServiceCanBeMadeMissingOrItsLookupFailing) {
    // Removing a service gives the locator's missing-service result, while FailLookup lets a test
    // choose the code for a service that is still registered.
    locator->Unregister(IStandaloneModeProvider::kIid);
    zul::result_t rc = 0;
    EXPECT_FALSE(LookUp<IStandaloneModeProvider>(*locator, &rc));
    EXPECT_EQ(rc, host::ServiceLocator::kMissingServiceResult);
    locator->FailLookup(IProfileAvailability::kIid, zul::eAccessDenied);
    EXPECT_FALSE(LookUp<IProfileAvailability>(*locator, &rc));
    EXPECT_EQ(rc, zul::eAccessDenied);
}

}  // namespace
