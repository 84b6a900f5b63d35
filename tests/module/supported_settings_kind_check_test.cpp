// The support check of one kind decided from its own profiles: wherever it decides, it decides as
// the full supported list does, over every kind of every settings type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "bridge/tessel_result.h"
#include "host/module_services/module_services.h"
#include "host/profile_store/profile_store.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "host/tracer.h"
#include "manager/settings_manager.h"
#include "host_contract/host_service_interfaces.h"
#include "module/supported_settings_filter.h"
#include "module/supported_settings_kind_check.h"

namespace {

using namespace pex_settings_compatibility;
namespace fs = std::filesystem;

constexpr SettingsType kTypes[] = {SettingsType::Local,  SettingsType::Policy, SettingsType::LocalTask,
                                   SettingsType::GroupTask, SettingsType::WebApi, SettingsType::UI,
                                   SettingsType::Console};

fs::path SampleStore() {
    const char* dir = std::getenv("COMPAT_BUILD_DIR");
    const fs::path build = dir && *dir ? fs::path(dir) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    return build / "tools" / "compat_host" / "sample_store.json";
}

class SupportedSettingsKindCheckTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    host::TesselTaskManager tm{root};
    host::storage::PolicyTaskManager policies{tm};
    host::module_services::ModuleServices services{&root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();

    void SetUp() override {
        host::RegisterTrustedZoneRecords(root);
        services.Register(*locator);
        locator->Register<zul::ITracer>(tracer.get());
        tracer->AcceptLevels({300, 500});
    }
    void LoadSample() {
        host::profile_store::ProfileStore store;
        store.Load(SampleStore().string(), tm, &policies);
    }
    AvailabilityContext Context() { return {locator.get(), tracer.get(), &tm}; }

    zul::types::vector_t<SupportedSettingsEntry> ManagerList(SettingsType type) {
        SettingsManagerPtr manager(new SettingsManager(locator.get(), type));
        return manager->GetSupportedSettings();
    }
    std::shared_ptr<const KeptSupportedProfiles> ManagerKept(SettingsType type) {
        SettingsManagerPtr manager(new SettingsManager(locator.get(), type));
        return manager->GetKeptSupportedProfiles();
    }

    // The ids the full list keeps for type, the way the facade narrows the manager's list.
    std::set<std::uint32_t> FullListIds(SettingsType type) {
        zul::types::vector_t<SupportedSettingsEntry> entries = ManagerList(type);
        std::unique_ptr<cTmProfileTree> tree = std::make_unique<cTmProfileTree>();
        EXPECT_EQ(ts_zul::TesselErrorToZulResult(tm.GetProfileInfo(nullptr, tree->object())), 0u);
        zul::types::vector_t<SupportedSettingsEntry> supported;
        AppendSupportedEntries(Context(), *tree, entries, type, supported);
        std::set<std::uint32_t> ids;
        for (const SupportedSettingsEntry& e : supported) ids.insert(e.id);
        return ids;
    }

    // Every kind of every type: decided alone only as supported, and then exactly where the full
    // list keeps it; a settings type decides alone every kind the full list keeps. Answers how many
    // kinds were decided alone and how many the full list refused.
    std::pair<int, int> ExpectSameDecisions() {
        int alone = 0, refused = 0;
        for (SettingsType type : kTypes) {
            const std::set<std::uint32_t> full = FullListIds(type);
            const zul::types::vector_t<SupportedSettingsEntry> entries = ManagerList(type);
            const std::shared_ptr<const KeptSupportedProfiles> kept = ManagerKept(type);
            const bool mayStandAlone = KindCheckMayStandAlone(tracer.get(), type);
            for (const SupportedSettingsEntry& entry : entries) {
                const bool decided = IsKindSupportedAlone(Context(), *kept, entry.id, type);
                const bool listed = full.count(entry.id) != 0;
                SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(type) << " kind 0x" << std::hex << entry.id);
                if (mayStandAlone) EXPECT_EQ(decided, listed);
                else EXPECT_FALSE(decided);
                alone += decided;
                refused += !listed;
            }
            EXPECT_FALSE(IsKindSupportedAlone(Context(), *kept, 0x1u, type)) << "a kind the type does not list";
        }
        return {alone, refused};
    }

    // Every dependent profile name of every type, each once.
    std::set<std::string> AllProfileNames() {
        std::set<std::string> names;
        for (SettingsType type : kTypes)
            for (const SupportedSettingsEntry& e : ManagerList(type))
                for (const DependentProfile& p : e.dependentProfiles) names.emplace(p.name.data(), p.name.size());
        return names;
    }
};

TEST_F(SupportedSettingsKindCheckTest, TheSampleStoreDecidesEveryKindAsTheFullList) {
    LoadSample();
    const auto [alone, refused] = ExpectSameDecisions();
    EXPECT_GT(alone, 0);
}

TEST_F(SupportedSettingsKindCheckTest, StandaloneModesDecideAsTheFullList) {
    LoadSample();
    for (std::uint32_t mode : {1u, 2u, 4u}) {
        SCOPED_TRACE(mode);
        services.standalone->SetMode(mode);
        services.availability->SetDefault(false);  // only what standalone mode offers is there
        const auto [alone, refused] = ExpectSameDecisions();
        EXPECT_GT(refused, 0);
    }
}

TEST_F(SupportedSettingsKindCheckTest, KindsMissingOrNotInstalledDecideAsTheFullList) {
    // Every other profile exists, and of those every other one is not installed.
    const std::set<std::string> names = AllProfileNames();
    int i = 0;
    for (const std::string& name : names) {
        if (i % 2 == 0) {
            ASSERT_NE(tm.AddProfile(name.c_str(), "type"), nullptr);
        }
        if (i % 4 == 2) services.availability->SetAvailable(name, false);
        ++i;
    }
    const auto [alone, refused] = ExpectSameDecisions();
    EXPECT_GT(alone, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(SupportedSettingsKindCheckTest, LeavesToTheFullListWhatWouldTraceOrFail) {
    LoadSample();
    const zul::types::vector_t<SupportedSettingsEntry> entries = ManagerList(SettingsType::Policy);
    const std::shared_ptr<const KeptSupportedProfiles> kept = ManagerKept(SettingsType::Policy);
    ASSERT_FALSE(entries.empty());
    const std::uint32_t id = entries[0].id;
    ASSERT_TRUE(IsKindSupportedAlone(Context(), *kept, id, SettingsType::Policy));

    // The list traces at the call level.
    tracer->AcceptLevels({300, 500, 700});
    EXPECT_FALSE(KindCheckMayStandAlone(tracer.get(), SettingsType::Policy));
    EXPECT_FALSE(IsKindSupportedAlone(Context(), *kept, id, SettingsType::Policy));
    tracer->AcceptLevels({300, 500});

    // A failing availability answer is traced by the list: nothing written here.
    const std::size_t before = tracer->Texts(300).size();
    services.availability->Fail(zul::eAccessDenied);
    EXPECT_FALSE(IsKindSupportedAlone(Context(), *kept, id, SettingsType::Policy));
    EXPECT_EQ(tracer->Texts(300).size(), before);
    services.availability->Fail(zul::sOk);

    // The list fails when the availability service is missing, even for a kind that need not ask.
    services.standalone->SetMode(1);
    locator->FailLookup(IProfileAvailability::kIid, zul::eNoInterface);
    for (const SupportedSettingsEntry& e : entries)
        EXPECT_FALSE(IsKindSupportedAlone(Context(), *kept, e.id, SettingsType::Policy));
}

// The decision asks the locator for the availability service once for each profile it asks the
// service about, and only when it asked about none, once more to know the service is there.
TEST_F(SupportedSettingsKindCheckTest, TheAvailabilityServiceIsLookedUpOnlyAsOftenAsItIsAsked) {
    LoadSample();
    for (std::uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        services.standalone->SetMode(mode);
        const std::shared_ptr<const KeptSupportedProfiles> kept = ManagerKept(SettingsType::Policy);
        int decided = 0;
        for (const KeptSupportedProfiles::Kind& kind : kept->kinds) {
            SCOPED_TRACE(testing::Message() << "kind 0x" << std::hex << kind.id);
            const std::uint32_t lookups = locator->LookupCount(IProfileAvailability::kIid);
            const std::size_t asked = services.availability->Asked().size();
            if (!IsKindSupportedAlone(Context(), *kept, kind.id, SettingsType::Policy)) continue;
            ++decided;
            const std::size_t askedNow = services.availability->Asked().size() - asked;
            EXPECT_EQ(locator->LookupCount(IProfileAvailability::kIid) - lookups, askedNow == 0 ? 1u : askedNow);
        }
        EXPECT_GT(decided, 0);
    }
}

}  // namespace
