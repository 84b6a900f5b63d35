// The availability of a kind's product profiles: standalone and light-agent modes, the host's
// profile availability, task types the task manager knows, installed features, and the
// failures of each service.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "bridge/tessel_result.h"
#include "host/module_services/module_services.h"
#include "host/report_recorder.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "module/installed_features.h"
#include "module/source_locations.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace {

using namespace pex_settings_compatibility;
using host::module_services::ModuleServices;

// Entries start as not required. The one test that cares about a mandatory component passes true
// itself.
DependentProfile Profile(const char* name, const char* type, bool required = false) {
    return DependentProfile(zul::string8_t(name), zul::string8_t(type), required);
}

// Copies by length into a standard string, which the test macros can compare and print.
std::u16string S(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }

// Runs the real marking code against stand-alone host doubles. The services and the tracer reach
// that code only through the locator, so a test breaks a dependency by unregistering it or by
// telling its double to fail. Members are built in declaration order: the root comes before the
// binding, the task manager and the services that point at it, and it is destroyed after them.
class InstalledFeaturesTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    host::TesselTaskManager tm{root};
    ModuleServices services{&root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    // A snapshot, not a live view. A test that adds profiles after SetUp has to call ReadTree
    // again, or the marking works on the old tree.
    std::unique_ptr<cTmProfileTree> tree;

    // The third argument of AddProfile names the parent, so parents are added before their
    // children. A fatal assertion in SetUp keeps the test body from running, so no test works on a
    // half-built tree.
    void SetUp() override {
        services.Register(*locator);
        locator->Register<zul::ITracer>(tracer.get());
        ASSERT_NE(tm.AddProfile("Protection", "protection"), nullptr);
        ASSERT_NE(tm.AddProfile("File_Monitoring", "fm", "Protection"), nullptr);
        ASSERT_NE(tm.AddProfile("Web_Monitoring", "wm", "Protection"), nullptr);
        ASSERT_NE(tm.AddProfile("TrustedZone", "trusted_zone_task"), nullptr);
        ASSERT_NE(tm.AddProfile("AppManager", "appman"), nullptr);
        ASSERT_NE(tm.AddProfile("NetAgent", "mc_tm"), nullptr);
        ASSERT_NE(tm.AddProfile("Tasks", "tasks"), nullptr);
        ASSERT_NE(tm.AddProfile("Updater", "updater", "Tasks"), nullptr);
        ASSERT_NE(tm.AddProfile("Scan_Objects", "ods", "Tasks"), nullptr);
        ReadTree();
    }

    // The tree as the facade reads it: the task manager's root with its children.
    void ReadTree() {
        // Starts from an empty object, so a second read in the same test carries nothing over from
        // the first.
        tree = std::make_unique<cTmProfileTree>();
        // A fatal assertion leaves only ReadTree. When a test body calls it, that body carries on
        // after a failed read.
        ASSERT_EQ(ts_zul::TesselErrorToZulResult(tm.GetProfileInfo(nullptr, tree->object())), 0u);
    }

    // The context holds plain pointers into the fixture, so it is made anew for each call and must
    // not outlive the test.
    AvailabilityContext Context() { return {locator.get(), tracer.get(), &tm}; }

    // The caller's vector is marked in place and the flags are also returned in the same order. A
    // test can therefore compare the flags and then hand the marked list on, for example to
    // IsSupported. An exception from the marking passes straight through to the test.
    std::vector<bool> Mark(std::vector<DependentProfile>& profiles, SettingsType type) {
        MarkAvailableProfiles(Context(), *tree, profiles, type);
        std::vector<bool> available;
        for (const DependentProfile& p : profiles) available.push_back(p.available);
        return available;
    }
    bool MarkOne(const char* name, const char* type, SettingsType settingsType) {
        std::vector<DependentProfile> profiles{Profile(name, type)};
        return Mark(profiles, settingsType)[0];
    }
};

// Each entry fails or passes for its own reason: the first is in the tree and offered, the second
// is in the tree but refused by the host, the third is not in the tree. The fourth has a type the
// tree does contain but an empty name, which shows that settings kinds are matched by name.
TEST_F(InstalledFeaturesTest, SettingsProfilesMustBeInTheTreeAndOfferedByTheHost) {
    services.availability->SetAvailable("Web_Monitoring", false);
    std::vector<DependentProfile> profiles{Profile("File_Monitoring", "fm"), Profile("Web_Monitoring", "wm"),
                                           Profile("Mail_Monitoring", "mm"), Profile("", "fm")};
    for (SettingsType type : {SettingsType::Local, SettingsType::Policy, SettingsType::WebApi, SettingsType::UI,
                              SettingsType::Console}) {
        EXPECT_EQ(Mark(profiles, type), (std::vector<bool>{true, false, false, false}));
    }
    // A profile missing from the tree is not asked about.
    for (const std::string& asked : services.availability->Asked()) EXPECT_NE(asked, "Mail_Monitoring");
}

// The host double refuses everything here, so a true result can only come from the standalone
// rule. The expected question count then separates a refusal by the host from a refusal by the
// tree.
TEST_F(InstalledFeaturesTest, StandaloneModesDecideWithoutTheHostForTheirOwnComponents) {
    services.availability->SetDefault(false);
    struct Case {
        // A set of bits: 4 has only bit 2 set, while 1 and 2 are bits 0 and 1. The NetAgent rows
        // show that either of the two low bits decides for it, and that bit 2 alone leaves it to
        // the host.
        std::uint32_t mode;
        const char* name;
        const char* type;
        bool available;
        bool asked;
    };
    const Case cases[] = {
        {0, "TrustedZone", "trusted_zone_task", false, true},
        {4, "TrustedZone", "trusted_zone_task", true, false},
        {4, "AppManager", "appman", true, false},
        {4, "NetAgent", "mc_tm", false, true},  // neither bit 0 nor bit 1
        {1, "NetAgent", "mc_tm", true, false},
        {2, "NetAgent", "mc_tm", true, false},
        {1, "File_Monitoring", "fm", false, true},
        {1, "Missing", "appman", false, false},  // the tree decides first
    };
    for (const Case& c : cases) {
        services.standalone->SetMode(c.mode);
        // The record of questions grows over all rows, so only the difference belongs to the
        // current one. The first row moves it from 0 to 1, and the next two leave it at 1.
        const std::size_t before = services.availability->Asked().size();
        EXPECT_EQ(MarkOne(c.name, c.type, SettingsType::Local), c.available) << c.mode << " " << c.name;
        EXPECT_EQ(services.availability->Asked().size() - before, c.asked ? 1u : 0u) << c.mode << " " << c.name;
    }
}

// An error from the availability service counts as a plain "no" for that profile and does not stop
// the loop: the second profile is still asked about and stays available.
TEST_F(InstalledFeaturesTest, AFailingAvailabilityServiceMakesNoProfileAvailable) {
    services.availability->FailFor("File_Monitoring", zul::eUnexpected);
    std::vector<DependentProfile> required{Profile("File_Monitoring", "fm", true), Profile("Web_Monitoring", "wm")};
    // The same list is marked in place, so the next check sees File_Monitoring both required and
    // unavailable, which is enough to refuse the whole kind.
    EXPECT_EQ(Mark(required, SettingsType::Local), (std::vector<bool>{false, true}));
    // The kind of an uninstalled component stays unsupported.
    EXPECT_FALSE(IsSupported(required));
    const auto failures = tracer->Texts(zul::trace_level::kException);
    // One failing profile gives exactly one trace at exception level. The profile that succeeded
    // adds none.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0],
              "[pex_settings_compatibility::IsProfileAvailable] availability of profile File_Monitoring failed, "
              "result = 0x80000040 (Unexpected); taken as not available");

    // Task kinds too.
    services.availability->Fail(zul::eAccessDenied);
    // Here the service fails for every name, and the task path turns that into "not available" in
    // the same way.
    EXPECT_FALSE(MarkOne("Updater", "updater", SettingsType::LocalTask));
}

// A service that cannot be found is treated differently from one that answers with an error: the
// lookup failure leaves as an exception. The file and line compared here are the recorded places
// that the exception carries, not positions in this test.
TEST_F(InstalledFeaturesTest, ServiceFailuresLeaveAsExceptionsWithTheirPlaces) {
    std::vector<DependentProfile> profiles{Profile("File_Monitoring", "fm")};
    locator->Unregister(IProfileAvailability::kIid);
    try {
        Mark(profiles, SettingsType::Local);
        FAIL() << "no exception";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), host::ServiceLocator::kMissingServiceResult);
        EXPECT_STREQ(e.GetFile(), source::kFacade);
        EXPECT_EQ(e.GetLine(), 159);
    }

    // The availability service is still unregistered at this point. That the standalone error
    // comes out instead shows that the mode is read before the availability service is looked up.
    services.standalone->Fail(zul::eAccessDenied);
    try {
        Mark(profiles, SettingsType::Local);
        FAIL() << "no exception";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), zul::eAccessDenied);
        EXPECT_STREQ(e.GetFile(), source::kStandaloneModeHelpers);
        EXPECT_EQ(e.GetLine(), 20);
    }

    // Task kinds need the mode as well, so without its provider they throw too, and no flag is
    // returned.
    locator->Unregister(IStandaloneModeProvider::kIid);
    EXPECT_THROW(Mark(profiles, SettingsType::LocalTask), zul::GetInterfaceException);
}

// In standalone mode a task kind needs two things: its type in the standalone list and a profile
// of that type in the tree. The host's availability has no part in it.
TEST_F(InstalledFeaturesTest, StandaloneTaskKindsAreOnlyThoseOfTheStandaloneList) {
    services.standalone->SetMode(1);
    // The type is made known to the task manager and, below, given a profile in the tree. The
    // refusal of "wipe" can then only come from the standalone list.
    tm.AddTaskType("wipe", 1);
    ASSERT_NE(tm.AddProfile("Wipe", "wipe", "Tasks"), nullptr);
    ReadTree();
    std::vector<DependentProfile> profiles{Profile("Updater", "updater"), Profile("Wipe", "wipe"),
                                           Profile("Integrity", "integrity_check")};
    // "integrity_check" is offered but no profile of that type is in the tree.
    EXPECT_EQ(Mark(profiles, SettingsType::GroupTask), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(services.availability->Asked().empty());
}

// With no standalone mode set, the type chooses who answers: the task manager for some types, the
// feature service for one, a named profile for the disk accounts, and a search of the tree by type
// for the others.
TEST_F(InstalledFeaturesTest, TaskKindsAskTheTaskManagerTheTreeOrTheFeatureService) {
    // Only this one of the three "modifyinst" types is registered, so the table also shows that a
    // type is matched whole and not by its prefix.
    tm.AddTaskType("modifyinst_wubo", 1);
    tm.AddTaskType("pex_server_binding", 2);
    // The profile's type differs from the kind's type "fde_group_accounts", so it is the profile's
    // name that makes that kind available.
    ASSERT_NE(tm.AddProfile("DiskAccounts", "fde_accounts", "Tasks"), nullptr);
    ASSERT_NE(tm.AddProfile("Deep", "deep_type", "Scan_Objects"), nullptr);
    ReadTree();
    struct Case {
        const char* type;
        bool available;
    };
    const Case cases[] = {
        {"fde_group_accounts", true},  // the tree has "DiskAccounts"
        {"modifyinst", false},         // unknown to the task manager
        {"modifyinst_wubo", true},
        {"modifyinst_tafa", false},
        {"wipe", false},
        {"pex_server_binding", true},
        {"bitlocker_protection", false},
        {"deep_type", true},  // a profile of the type, two levels down
        {"ods", true},
        {"absent_type", false},
    };
    // No profile called "Any" exists in the tree, yet several rows are available. For task kinds
    // the name is put to the host only, and the type decides the rest.
    for (const Case& c : cases) EXPECT_EQ(MarkOne("Any", c.type, SettingsType::LocalTask), c.available) << c.type;

    // The same type was refused in the table above, so installing the feature is the only thing
    // that changes the answer.
    services.features->Install(kBitLockerFeatureName);
    EXPECT_TRUE(MarkOne("Any", "bitlocker_protection", SettingsType::LocalTask));
    EXPECT_EQ(services.features->Asked().back(), "MSBitLockerFeature");
    // The host's availability comes first.
    services.availability->SetAvailable("Blocked", false);
    // The type "ods" was available under the name "Any". Only the host's answer for this name can
    // turn it down.
    EXPECT_FALSE(MarkOne("Blocked", "ods", SettingsType::LocalTask));
}

// The tree from SetUp has no DiskAccounts profile, which makes this the opposite of the first row
// in the test above.
TEST_F(InstalledFeaturesTest, DiskAccountsKindNeedsTheDiskAccountsProfile) {
    EXPECT_FALSE(MarkOne("Any", "fde_group_accounts", SettingsType::LocalTask));
}

// Breakages pile up, because no row repairs the one before it. For each service the failing call
// comes first and the failing lookup second: the lookup happens earlier in the code, so in the
// other order it would hide the failing call.
TEST_F(InstalledFeaturesTest, FeatureAndLightAgentServiceFailuresCarryTheirPlaces) {
    struct Case {
        std::function<void()> breakIt;
        std::function<void()> call;
        const char* file;
        std::int32_t line;
        zul::result_t rc;
    };
    // The result is dropped, since each row expects the call to throw before it returns one.
    auto bitLocker = [this] { MarkOne("Any", "bitlocker_protection", SettingsType::LocalTask); };
    auto lightAgent = [this] { IsLightAgentMode(locator.get()); };
    const Case cases[] = {
        {[this] { services.features->Fail(zul::eAccessDenied); }, bitLocker, source::kFeatureInstallationHelpers, 17,
         zul::eAccessDenied},
        {[this] { locator->FailLookup(IFeatureInstallation::kIid, zul::eNotFound); }, bitLocker,
         source::kFeatureInstallationHelpers, 15, zul::eNotFound},
        {[this] { services.lightAgent->Fail(zul::eUnexpected); }, lightAgent, source::kLightAgentHelpers, 27,
         zul::eUnexpected},
        {[this] { locator->Unregister(ILightAgentMode::kIid); }, lightAgent, source::kLightAgentHelpers, 34,
         host::ServiceLocator::kMissingServiceResult},
    };
    // A missing exception is recorded without leaving the test, so the remaining rows still run.
    for (const Case& c : cases) {
        c.breakIt();
        try {
            c.call();
            ADD_FAILURE() << "no exception at line " << c.line;
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetResult(), c.rc);
            EXPECT_STREQ(e.GetFile(), c.file);
            EXPECT_EQ(e.GetLine(), c.line);
        }
    }
}

// The second call has to see the new answer, so the mode may not be remembered from the first one.
TEST_F(InstalledFeaturesTest, LightAgentModeIsTheHostsAnswer) {
    EXPECT_FALSE(IsLightAgentMode(locator.get()));
    services.lightAgent->Set(true);
    EXPECT_TRUE(IsLightAgentMode(locator.get()));
}

// The byte 0xff cannot occur in UTF-8. The failed conversion leaves as an exception and is not
// taken as "not available", unlike an error from the host.
TEST_F(InstalledFeaturesTest, ATaskTypeThatIsNotUtf8IsABadCast) {
    EXPECT_THROW(MarkOne("Any", "bad\xff", SettingsType::LocalTask), std::bad_cast);
}

TEST_F(InstalledFeaturesTest, ASettingsTypeBeyondConsoleFailsItsCheck) {
    // Must exist before the failing call, because the report is made while the check fails.
    host::ReportRecorder reports;
    std::vector<DependentProfile> profiles{Profile("File_Monitoring", "fm")};
    try {
        // The cast gives a value that no branch handles. The number then appears in the message as
        // "7".
        Mark(profiles, static_cast<SettingsType>(7));
        FAIL() << "no exception";
    } catch (const zul::CheckFailedException& e) {
        EXPECT_STREQ(e.GetFile(), source::kFacade);
        EXPECT_EQ(e.GetLine(), 294);
        EXPECT_EQ(S(e.GetMessage()), u"Unsupported enum pex_settings_compatibility::SettingsType value \"7\"");
    }
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Texts()[0], "8000004b");
    // The check throws before any profile is marked, so the flag keeps its initial false.
    EXPECT_FALSE(profiles[0].available);
}

// The profile's name decides, compared exactly and at any position in the list. "updater" differs
// in case and "Updater2" is longer, so neither counts although both have the type "updater". An
// empty list is not an updater kind.
TEST_F(InstalledFeaturesTest, TheLocalUpdaterKindIsKnownByItsUpdaterProfile) {
    const std::vector<DependentProfile> updater{Profile("Scan_Objects", "ods"), Profile("Updater", "updater")};
    const std::vector<DependentProfile> other{Profile("updater", "updater"), Profile("Updater2", "updater")};
    EXPECT_TRUE(IsLocalUpdaterKind(updater));
    EXPECT_FALSE(IsLocalUpdaterKind(other));
    EXPECT_FALSE(IsLocalUpdaterKind({}));
}

}  // namespace
