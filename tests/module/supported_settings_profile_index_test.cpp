// The supported-settings filter over an index of the profile tree answers as the filter over the
// tree itself: the same marks and the same questions to the host, for names that differ in case,
// names beyond ASCII, empty names, nested profiles and every settings type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/tessel_result.h"
#include "host/module_services/module_services.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "module/installed_features.h"
#include "module/supported_settings_profile_index.h"
#include "zul/exceptions.h"

namespace {

using namespace pex_settings_compatibility;
using host::module_services::ModuleServices;

// Builds one profile tree with the cases that are easy to get wrong in a lookup: nesting, a name
// beyond ASCII, and names and types that differ only in case. Each test then compares the index
// with the tree, or checks it against fixed answers.
class ProfileTreeIndexTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    host::TesselTaskManager tm{root};
    ModuleServices services{&root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    std::unique_ptr<cTmProfileTree> tree;

    void SetUp() override {
        services.Register(*locator);
        locator->Register<zul::ITracer>(tracer.get());
        ASSERT_NE(tm.AddProfile("Protection", "protection"), nullptr);
        ASSERT_NE(tm.AddProfile("File_Monitoring", "fm", "Protection"), nullptr);
        // Lies two levels below Protection, so an index that took in only the roots and their
        // direct children would miss it.
        ASSERT_NE(tm.AddProfile("Deep", "deep_type", "File_Monitoring"), nullptr);
        ASSERT_NE(tm.AddProfile("Zoné", "zone", "Protection"), nullptr);
        ASSERT_NE(tm.AddProfile("TrustedZone", "trusted_zone_task"), nullptr);
        // Differs from the profile above only in case, in both name and type. TypesAreExact needs
        // the two spellings of the type to be present side by side.
        ASSERT_NE(tm.AddProfile("trustedzone", "Trusted_Zone_Task"), nullptr);
        ASSERT_NE(tm.AddProfile("Tasks", "tasks"), nullptr);
        ASSERT_NE(tm.AddProfile("DiskAccounts", "fde_accounts", "Tasks"), nullptr);
        ASSERT_NE(tm.AddProfile("Updater", "updater", "Tasks"), nullptr);
        // Filled last, because the profiles added above have to be in it.
        tree = std::make_unique<cTmProfileTree>();
        ASSERT_EQ(ts_zul::TesselErrorToZulResult(tm.GetProfileInfo(nullptr, tree->object())), 0u);
    }

    AvailabilityContext Context() { return {locator.get(), tracer.get(), &tm}; }

    // The marks and the host's questions of one filter run.
    struct Run {
        std::vector<bool> marks;
        // Names the availability service was asked about during this run, in order.
        std::vector<std::string> asked;
        bool operator==(const Run&) const = default;
    };
    // Takes the profiles by value, so each run marks a copy of its own and the marks of one filter
    // cannot leak into the run of the other.
    template <class Mark>
    Run Marks(std::vector<DependentProfile> profiles, Mark mark) {
        // The service's list of questions keeps growing across runs, so its length is noted first
        // and only the tail is taken below. With 3 names before and 5 after, the run's questions
        // are the last 2.
        const std::size_t before = services.availability->Asked().size();
        mark(std::span<DependentProfile>(profiles.data(), profiles.size()));
        Run run;
        for (const DependentProfile& p : profiles) run.marks.push_back(p.available);
        const std::vector<std::string> asked = services.availability->Asked();
        run.asked.assign(asked.begin() + static_cast<std::ptrdiff_t>(before), asked.end());
        return run;
    }
};

DependentProfile Profile(const char* name, const char* type) {
    return DependentProfile(zul::string8_t(name), zul::string8_t(type), false);
}

TEST_F(ProfileTreeIndexTest, NamesAreFoundAsTheTreeFindsThem) {
    // The expected answer for each name is the tree's own, so the test sets no folding rule
    // itself, not even for "ZONÉ". "File_Monitorin" and "File_Monitoring_" are one character short
    // and one too long, to catch a match on a prefix.
    const ProfileTreeIndex index(*tree);
    const char* names[] = {"File_Monitoring", "file_monitoring", "FILE_MONITORING", "Deep", "deep", "Zoné", "zoné",
                           "ZONÉ", "Zone", "Protection", "Missing", "File_Monitorin", "File_Monitoring_", "",
                           "TrustedZone", "Updater"};
    for (const char* name : names)
        EXPECT_EQ(index.HasName(name), tree->FindProfile(name, 1) != nullptr) << name;
    // Fixed answers beside the comparison: the loop above would also pass if both lookups found
    // nothing at all.
    EXPECT_TRUE(index.HasName("file_monitoring"));  // the host folds case
    EXPECT_FALSE(index.HasName("Missing"));
}

TEST_F(ProfileTreeIndexTest, TypesAreExact) {
    const ProfileTreeIndex index(*tree);
    EXPECT_TRUE(index.HasType("deep_type"));  // two levels down
    EXPECT_TRUE(index.HasType("trusted_zone_task"));
    // Found because a profile with exactly this spelling was added, not through case folding; the
    // all-capitals form below belongs to no profile and is not found.
    EXPECT_TRUE(index.HasType("Trusted_Zone_Task"));
    EXPECT_FALSE(index.HasType("TRUSTED_ZONE_TASK"));
    // The trailing space counts: the type "fm" exists, but nothing is trimmed before comparing.
    EXPECT_FALSE(index.HasType("fm "));
    EXPECT_FALSE(index.HasType("absent"));
}

TEST_F(ProfileTreeIndexTest, TheIndexedFilterMarksAndAsksAsTheTreeFilter) {
    // Known to the task manager only as a task type: no profile in the tree has it, so the tree
    // and the index alone cannot find it.
    tm.AddTaskType("pex_server_binding", 2);
    // No profile is called "Any", so those entries test the types, while the others test names:
    // other case, beyond ASCII, missing and empty.
    const std::vector<DependentProfile> profiles{
        Profile("File_Monitoring", "fm"),  Profile("file_MONITORING", "fm"), Profile("Zoné", "zone"),
        Profile("zoné", "zone"),           Profile("Missing", "fm"),         Profile("", "fm"),
        Profile("TrustedZone", "trusted_zone_task"), Profile("Any", "fde_group_accounts"),
        Profile("Any", "deep_type"),       Profile("Any", "DEEP_TYPE"),      Profile("Any", "pex_server_binding"),
        Profile("Any", "wipe"),            Profile("Updater", "updater"),    Profile("Any", "absent_type")};
    // Makes one profile that the tree holds unavailable, so that being found and being available
    // are not the same thing in this comparison.
    services.availability->SetAvailable("Zoné", false);
    for (std::uint32_t mode : {0u, 1u, 4u}) {
        services.standalone->SetMode(mode);
        for (SettingsType type : {SettingsType::Local, SettingsType::Policy, SettingsType::LocalTask,
                                  SettingsType::GroupTask, SettingsType::WebApi, SettingsType::UI,
                                  SettingsType::Console}) {
            // The run over the tree gives the expected marks and questions; the run over the index
            // has the same mode, type and profiles, so a difference can only come from the lookup.
            const Run byTree = Marks(profiles, [&](std::span<DependentProfile> p) {
                MarkAvailableProfiles(Context(), *tree, p, type);
            });
            const ProfileTreeIndex index(*tree);
            const Run byIndex = Marks(profiles, [&](std::span<DependentProfile> p) {
                MarkAvailableProfiles(Context(), index, p, type);
            });
            EXPECT_EQ(byIndex.marks, byTree.marks) << "mode " << mode << " type " << static_cast<int>(type);
            // The lists are compared element by element, so a question that is repeated, left out
            // or asked in another order fails the test even when the marks agree.
            EXPECT_EQ(byIndex.asked, byTree.asked) << "mode " << mode << " type " << static_cast<int>(type);
        }
    }
}

// A settings type outside the known values must raise an exception, not quietly leave the profiles
// marked one way or the other.
TEST_F(ProfileTreeIndexTest, ATypeBeyondConsoleFailsAsTheTreeFilterDoes) {
    std::vector<DependentProfile> profiles{Profile("File_Monitoring", "fm")};
    const ProfileTreeIndex index(*tree);
    EXPECT_THROW(MarkAvailableProfiles(Context(), index, profiles, static_cast<SettingsType>(7)),
                 zul::CheckFailedException);
}

}  // namespace
