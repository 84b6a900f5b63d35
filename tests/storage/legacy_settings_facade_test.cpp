// The profile store of one request over the host stand-in's task manager: loading by settings
// type, the cache, the touched list, saving in one pass, policies, container profiles, the
// load and save hooks and the protected passwords.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/system_time.h"
#include "zul/text/base64.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

namespace cu = product::cryptoutils;
using Call = host::TesselTaskManager::Call;

// Encodes the raw bytes of the text without a terminating zero, which gives the form in which the
// tests expect the product profile's load hook to show a decrypted password.
std::string Base64(const std::string& text) {
    const zul::string8_t s = zul::text::Base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                     reinterpret_cast<const std::uint8_t*>(text.data()) + text.size());
    return std::string(s.data(), s.size());
}

class FacadeTest : public StorageTest {
protected:
    // A profile "Web" of type "wm" whose settings record carries a value the converters change.
    cTmProfileTree* AddWeb(std::uint32_t value = 1, const char* name = "Web", const char* parent = nullptr) {
        ProxySettings settings;
        settings.m_useProxy = value;
        return AddProfile(name, "wm", settings.object(), parent);
    }
    // Returns 0xdead when the settings are missing or of another record type, so a comparison with
    // an expected value fails instead of dereferencing null.
    static std::uint32_t ValueOf(const cTmProfile& p) {
        const auto* s = tessel::RecordCast<ProxySettings>(p.m_data.settings());
        return s ? s->m_useProxy : 0xdeadu;
    }
    static void SetValue(cTmProfile& p, std::uint32_t v) {
        auto* s = tessel::RecordCast<ProxySettings>(p.m_data.settings());
        // A fatal assertion leaves only this helper: the calling test runs on with the value
        // unchanged, so a later expectation may fail as well.
        ASSERT_NE(s, nullptr);
        s->m_useProxy = v;
    }
    // Rebuilds the write order from the trace: whatever follows the prefix is kept, the name
    // together with the number after it, such as "C 0". The tests thus depend on the exact wording
    // of that trace line; if it changes, the list comes back empty.
    std::vector<std::string> SavedNames() const {
        std::vector<std::string> names;
        const std::string prefix = "[pex_settings_compatibility::LegacySettingsFacade::SaveChanges] profile name ";
        for (const auto& line : tracer->Lines())
            if (line.text.rfind(prefix, 0) == 0) names.push_back(line.text.substr(prefix.size()));
        return names;
    }
};

// Every settings type reads, changes and saves a profile the way it demands.
class EverySettingsTypeTest : public FacadeTest, public ::testing::WithParamInterface<SettingsType> {};

// Runs one round trip for each settings type: load 1, change it to 7, save, then read 7 through a
// second store. What differs is where the 7 ends up: in the task manager's policy for the policy
// type, in the stored profile for the others.
TEST_P(EverySettingsTypeTest, ReadModifySaveAndReadBack) {
    const SettingsType type = GetParam();
    const bool task = type == SettingsType::LocalTask || type == SettingsType::GroupTask;
    // A group task's profile is stored under the longer name, yet the store is still asked for
    // "Web". The record it hands back carries the stored name, which the check on m_name below
    // proves.
    const char* name = type == SettingsType::GroupTask ? "Web$ak_17" : "Web";
    AddProfile("Protection", "container", nullptr);  // a policy save brings it into line
    AddWeb(1, name);
    const AllowedProfiles allowed = Allowed({{"Web", "wm"}});
    std::optional<DependentProfile> taskProfile;
    // The two task types need the profile of the task they work on; a LocalTask store made without
    // one fails its construction check, as ConstructionFailures shows.
    if (task) taskProfile.emplace(S8(name), S8("wm"), true);

    {
        auto store = MakeStore(type, allowed, 1, 3, taskProfile);
        cTmProfile& web = (*store)[S8("Web")];
        EXPECT_EQ(Text(web.m_base.m_name), name);
        EXPECT_EQ(ValueOf(web), 1u);
        SetValue(web, 7);
        store->SaveChanges();
        // Saving drops the written profile from the cache as well as from the touched list, so the
        // reference taken above must not be used from here on; a new access loads the profile
        // again.
        EXPECT_EQ(store->CachedProfiles(), 0u);
        EXPECT_EQ(store->TouchedProfiles(), 0u);
    }
    if (type == SettingsType::Policy) {
        // A new policy was made from the local profile, which itself stays as it was.
        EXPECT_TRUE(TraceMentions("new policy Web"));
        // Policies are looked up by component type, here "wm", and not by profile name.
        const cTmRecordNode* policy = tm.Policy("wm");
        ASSERT_NE(policy, nullptr);
        EXPECT_EQ(Text(policy->m_name), "Web");
        auto* settings = tessel::RecordCast<ProxySettings>(policy->m_data.settings());
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->m_useProxy, 7u);
        EXPECT_EQ(SettingsOf<ProxySettings>("Web")->m_useProxy, 1u);
        // A policy save must not go through the profile write at all; otherwise the local settings
        // checked above could be overwritten.
        EXPECT_EQ(tessel.CallCount(Call::SetProfileInfo), 0u);
    } else {
        EXPECT_EQ(SettingsOf<ProxySettings>(name)->m_useProxy, 7u);
        EXPECT_EQ(tm.PolicyWrites(), 0u);
        // Within this branch the bit 0x20 is expected for Local, LocalTask, UI and Console, and
        // must be absent for GroupTask and WebApi. A new settings type has to be placed on one
        // side or the other here.
        const bool local = type != SettingsType::GroupTask && type != SettingsType::WebApi;
        EXPECT_EQ((tessel.Find(name)->m_profile.m_data.m_mask & 0x20) != 0, local);
    }
    // One flush for the whole save, whichever type wrote.
    EXPECT_EQ(tessel.CallCount(Call::FlushProfiles), 1u);

    // This store is made for reading, with 0 as its third argument. For the policy type the 7 can
    // come only from the policy, since the local profile still holds 1, and the trace now speaks
    // of an existing policy instead of a new one.
    auto again = MakeStore(type, allowed, 0, 3, taskProfile);
    EXPECT_EQ(ValueOf((*again)[S8("Web")]), 7u);
    if (type == SettingsType::Policy) {
        EXPECT_TRUE(TraceMentions("existing policy Web"));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, EverySettingsTypeTest,
                         ::testing::Values(SettingsType::Local, SettingsType::Policy, SettingsType::LocalTask,
                                           SettingsType::GroupTask, SettingsType::WebApi, SettingsType::UI,
                                           SettingsType::Console));

TEST_F(FacadeTest, AProfileIsFetchedOnceAndTheSameRecordIsReturned) {
    AddWeb();
    auto store = MakeStore(SettingsType::Local, Allowed({{"Web", "wm"}}));
    // Counted after the store is built, so that calls made during construction do not blur the
    // expected difference of one.
    const std::uint32_t before = tessel.CallCount(Call::GetProfileInfo);
    const ISettingsStorageReader reader{*store};
    cTmProfile& first = (*store)[S8("Web")];
    SetValue(first, 9);
    // The reader wraps the same store and shares its cache: the 9 set through the writable record
    // is visible here before anything was saved, and no second fetch takes place.
    const cTmProfile& second = reader[S8("Web")];
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(ValueOf(second), 9u);
    EXPECT_EQ(tessel.CallCount(Call::GetProfileInfo) - before, 1u);
}

TEST_F(FacadeTest, OnlyDeclaredProfilesAreServedWhileHasProfileAnswersForAny) {
    AddWeb();
    AddWeb(1, "Other");
    auto store = MakeStore(SettingsType::Local, Allowed({{"Web", "wm"}}));
    // The profile exists in the task manager, but the subscript serves declared names only.
    // HasProfile below is not bound by that list; it asks the task manager and leaves the cache
    // empty.
    EXPECT_TRUE(ThrowsCheckFailed([&] { (*store)[S8("Other")]; }));
    EXPECT_TRUE(store->HasProfile(S8("Other")));
    EXPECT_FALSE(store->HasProfile(S8("Missing")));
    EXPECT_EQ(store->CachedProfiles(), 0u);
    // A failing query is thrown with its result and not turned into false, so callers can take
    // false to mean that the profile does not exist.
    tessel.FailCall(Call::GetProfileInfo, 0x80000045);
    EXPECT_EQ(ResultOf([&] { store->HasProfile(S8("Web")); }), static_cast<zul::result_t>(0x80000045));
}

TEST_F(FacadeTest, AStoreOverAKeptSetServesItsProfilesWithTheRecordOfTheirFirstListing) {
    AddProfile("Protection", "container", nullptr);  // a policy save brings it into line
    AddWeb();
    AddWeb(1, "Other");
    const KeptProfiles first{{"Web", "wm", true}, {"Other2", "wm", false}};
    const KeptProfiles second{{"Web", "not the first listing", false}};
    auto kept = std::make_shared<const KeptProfileSet>(std::vector<const KeptProfiles*>{&first, &second});
    // Three listings give two entries, because "Web" stands in both lists and counts once. The
    // first listing wins, so the type stays "wm".
    ASSERT_EQ(kept->Size(), 2u);
    {
        auto store = std::make_unique<LegacySettingsFacade>(locator.get(), SettingsType::Policy, kept, &tm, 1, 3);
        // "Other" exists as a profile, but the set lists "Other2"; a name that is merely the
        // beginning of a listed one does not match.
        EXPECT_TRUE(ThrowsCheckFailed([&] { (*store)[S8("Other")]; }));
        EXPECT_TRUE(ThrowsCheckFailed([&] { (*store)[S8("web")]; })) << "names are kept as bytes";
        cTmProfile& web = (*store)[S8("Web")];
        SetValue(web, 7);
        store->SaveChanges();
    }
    // The policy is made under the type of the name's first listing.
    const cTmRecordNode* policy = tm.Policy("wm");
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(tessel::RecordCast<ProxySettings>(policy->m_data.settings())->m_useProxy, 7u);
    EXPECT_EQ(tm.Policy("not the first listing"), nullptr);
    EXPECT_EQ(SettingsOf<ProxySettings>("Web")->m_useProxy, 1u);

    // An empty pointer is refused while the store is being built, so a store that exists has a set
    // to consult on its first access.
    EXPECT_TRUE(ThrowsCheckFailed(
        [&] { LegacySettingsFacade(locator.get(), SettingsType::Policy, std::shared_ptr<const KeptProfileSet>(), &tm, 1, 3); }));
}

// A group task's own profile is added to the allowed ones beside the declared name. Asking for
// "Updater" then yields "Updater$ak_17", while the task context reports the name without the
// suffix, so converters can go on working with the declared name.
TEST_F(FacadeTest, AGroupTaskConverterGetsTheRequestsTaskProfile) {
    UpdaterTaskSettings updater;
    AddProfile("Updater", "updater", updater.object());
    // Both profiles exist and hold equal settings, so the name in the returned record is what
    // tells which of the two was served.
    AddProfile("Updater$ak_17", "updater", updater.object());
    auto store = MakeStore(SettingsType::GroupTask, Allowed({{"Updater", "updater"}}), 0, 3,
                           DependentProfile(S8("Updater$ak_17"), S8("updater"), true));
    const cTmProfile& profile = (*store)[S8("Updater")];
    EXPECT_EQ(Text(profile.m_base.m_name), "Updater$ak_17");
    EXPECT_EQ(store->GetAllowedProfiles().count(S8("Updater")), 1u);
    EXPECT_EQ(store->GetAllowedProfiles().count(S8("Updater$ak_17")), 1u);
    const zul::string8_t base = store->GetTaskContext()->GetTaskProfileName();
    EXPECT_EQ(std::string(base.data(), base.size()), "Updater");
    // No header was given with this request, so a converter must be ready for null here.
    EXPECT_EQ(store->GetTaskContext()->GetTaskHeader(), nullptr);
}

TEST_F(FacadeTest, ConstructionFailures) {
    // A task type without a task profile is a caller's mistake and ends in a failed check, while
    // the failed lookups below are thrown with the locator's own result.
    EXPECT_TRUE(ThrowsCheckFailed([&] { MakeStore(SettingsType::LocalTask, {}); }));
    locator->FailLookup(IUiDataProtector::kIid, 0x80000045);
    EXPECT_EQ(ResultOf([&] { MakeStore(SettingsType::UI, {}); }), static_cast<zul::result_t>(0x80000045));
    // The string encryptor is needed by a plain Local store too, not just by one made for the UI.
    locator->FailLookup(ISettingsStringEncryptor::kIid, zul::eNotFound);
    EXPECT_EQ(ResultOf([&] { MakeStore(SettingsType::Local, {}); }), zul::eNotFound);
    // A value without a name throws instead of yielding some default text.
    EXPECT_TRUE(ThrowsCheckFailed([&] { pex_settings_compatibility::SettingsTypeName(static_cast<SettingsType>(9)); }));
}

// A locator that answers the UI data-protection lookup with success and no service.
class NullUiServiceLocator final : public host::RefCounted<zul::IServiceLocator> {
public:
    explicit NullUiServiceLocator(zul::IServiceLocator* inner) : m_inner(inner) {}
    zul::result_t GetInterface(std::uint32_t iid, std::uint32_t serviceKey, void** out) override {
        // Other lookups go to the real locator, so construction fails because of the UI service
        // and not for want of another one.
        if (iid != IUiDataProtector::kIid) return m_inner->GetInterface(iid, serviceKey, out);
        *out = nullptr;
        return zul::sOk;
    }

private:
    // Held without a reference of its own: the locator passed in must outlive this object, as the
    // fixture's does.
    zul::IServiceLocator* m_inner;
};

// A lookup that reports success but hands out null has no error result to pass on, so the
// constructor checks the pointer itself and fails at once rather than on the first password.
TEST_F(FacadeTest, AUiStoreRefusesASuccessfulLookupWithoutAService) {
    host::Ref<NullUiServiceLocator> odd{new NullUiServiceLocator(locator.get())};
    EXPECT_TRUE(ThrowsCheckFailed([&] {
        // Built directly rather than through MakeStore, because the store has to take the odd
        // locator in place of the fixture's.
        LegacySettingsFacade store(odd.get(), SettingsType::UI, {}, &tm, std::nullopt, std::nullopt, 0, 3);
    }));
}

// The third argument of 0 marks a reading request: with no policy present it fails with its own
// result, although a local profile exists. Made with 1, the store would build a new policy from
// that local profile, as EverySettingsTypeTest shows.
TEST_F(FacadeTest, WithoutAPolicyAReadingRequestFails) {
    AddWeb();
    auto store = MakeStore(SettingsType::Policy, Allowed({{"Web", "wm"}}), 0);
    EXPECT_EQ(ResultOf([&] { (*store)[S8("Web")]; }), static_cast<zul::result_t>(0xa07f0003));
    EXPECT_EQ(store->CachedProfiles(), 0u);
}

// The fourth argument decides whether a level's settings are fetched: 3 takes the profile as it is
// stored, while 1 asks the task manager for its level 2. The two sides number levels differently,
// so a store's number must not be handed to the task manager unchanged.
TEST_F(FacadeTest, UiRequestsFetchTheLevelsSettingsOnlyForALevel) {
    AddWeb();
    cTmProfileData levelData;
    levelData.m_level = 2;
    levelData.m_enabled = 1;
    ASSERT_EQ(tessel.SetLevelSettings("Web", 2, levelData), 0u);
    {
        auto store = MakeStore(SettingsType::UI, Allowed({{"Web", "wm"}}), 0, 3);
        (*store)[S8("Web")];
        EXPECT_EQ(tessel.CallCount(Call::GetSettingsByLevel), 0u);
    }
    auto store = MakeStore(SettingsType::UI, Allowed({{"Web", "wm"}}), 0, 1);
    const cTmProfile& web = (*store)[S8("Web")];
    EXPECT_EQ(tessel.CallCount(Call::GetSettingsByLevel), 1u);
    // The profile was added without this level, so the 2 proves that the fetched data replaced
    // what was stored in the profile.
    EXPECT_EQ(web.m_data.m_level, 2u);
    EXPECT_TRUE(TraceMentions("tm->GetSettingsByLevel for Web tessel level=2"));
    // Task manager results are translated on the way out: 0x8000004c surfaces as eNotFound,
    // whereas 0x80000045 in the other tests keeps its value.
    tessel.FailCall(Call::GetSettingsByLevel, 0x8000004c);
    AddWeb(1, "Web2");
    auto failing = MakeStore(SettingsType::UI, Allowed({{"Web2", "wm"}}), 0, 1);
    EXPECT_EQ(ResultOf([&] { (*failing)[S8("Web2")]; }), zul::eNotFound);
}

TEST_F(FacadeTest, TouchedProfilesAreWrittenLastTouchedFirstAndEachOnce) {
    for (const char* n : {"A", "B", "C", "Read"}) AddWeb(1, n);
    auto store = MakeStore(SettingsType::Local, Allowed({{"A", "wm"}, {"B", "wm"}, {"C", "wm"}, {"Read", "wm"}}));
    const ISettingsStorageReader reader{*store};
    // Writable access is what touches a profile; no value needs to change. The repeated A and B do
    // not move their entries: the first touches come in the order A, B, C, so the save runs C, B,
    // A. If a repeat moved its entry, the order would be B, C, A.
    for (const char* n : {"A", "B", "A", "C", "B"}) (*store)[S8(n)];
    // Access through the reader loads and caches the profile but does not touch it, so it is
    // missing from the three writes below.
    reader[S8("Read")];
    EXPECT_EQ(store->TouchedProfiles(), 3u);
    store->SaveChanges();
    EXPECT_EQ(SavedNames(), (std::vector<std::string>{"C 0", "B 0", "A 0"}));
    EXPECT_EQ(tessel.CallCount(Call::SetProfileInfo), 3u);
    // The read profile stays cached; saved ones are fetched again on the next access.
    EXPECT_EQ(store->CachedProfiles(), 1u);
}

// The closing steps do not depend on touched profiles. Configuration modifiers rely on this, since
// they may be set on a store that serves no profiles and still have to be delivered by the save.
TEST_F(FacadeTest, SavingWithNothingTouchedStillFlushesAndAsksForTheConfigurations) {
    auto store = MakeStore(SettingsType::Local, {});
    store->SaveChanges();
    EXPECT_EQ(tessel.CallCount(Call::SetProfileInfo), 0u);
    EXPECT_EQ(tessel.CallCount(Call::FlushProfiles), 1u);
    EXPECT_EQ(tessel.CallCount(Call::GetProfileConfigurations), 1u);
}

TEST_F(FacadeTest, AFailureHalfWayIsReportedAndLeavesTheRestUnwritten) {
    AddWeb(1, "Good");
    AddProfile("Product", "Product", nullptr);  // no settings record: its save hook fails
    auto store = MakeStore(SettingsType::Local, Allowed({{"Good", "wm"}, {"Product", "Product"}, {"Late", "wm"}}));
    tessel.FailCall(Call::GetProfileInfo, 0);
    // The load hook refuses a product profile without a settings record as well, so the failure
    // shows up at the access and not just when saving.
    EXPECT_TRUE(ThrowsCheckFailed([&] { (*store)[S8("Product")]; }));
    // A profile whose load failed is not kept.
    EXPECT_EQ(store->CachedProfiles(), 0u);

    // Make the product profile loadable, then take its record away before the save.
    ProductSettings product;
    ASSERT_EQ(tessel.SetSettings("Product", *product.object()), 0u);
    // The order of these two accesses matters: saving starts with the profile touched last, so
    // "Good" is written before "Product" fails. Swapped, the failure would come first and there
    // would be nothing to put back.
    cTmProfile& p = (*store)[S8("Product")];
    cTmProfile& good = (*store)[S8("Good")];
    SetValue(good, 5);
    p.m_data.m_settings.reset();
    EXPECT_TRUE(ThrowsCheckFailed([&] { store->SaveChanges(); }));
    // The profile written before the failure is put back as it was stored.
    EXPECT_EQ(SettingsOf<ProxySettings>("Good")->m_useProxy, 1u);
    // "Good" left the touched list and the cache when it was written, and putting it back does not
    // return it to them. What remains in both is "Product", whose save failed.
    EXPECT_EQ(store->TouchedProfiles(), 1u);
    EXPECT_EQ(store->CachedProfiles(), 1u);
    // The flush comes after the last write, so a save that fails on the way does not reach it.
    EXPECT_EQ(tessel.CallCount(Call::FlushProfiles), 0u);

    // A write the task manager refuses is reported with its result.
    AddWeb(1, "Late");
    auto second = MakeStore(SettingsType::Local, Allowed({{"Late", "wm"}}));
    (*second)[S8("Late")];
    tessel.FailCall(Call::SetProfileInfo, 0x80000045);
    EXPECT_EQ(ResultOf([&] { second->SaveChanges(); }), static_cast<zul::result_t>(0x80000045));
}

// A storage made for reading keeps no copy of what it loads; should it save after all, what
// each write overwrites is fetched just before it, so a failed save still puts it back.
TEST_F(FacadeTest, AStorageMadeForReadingStillPutsBackWhatAFailedSaveWrote) {
    AddWeb(1, "Good");
    ProductSettings product;
    AddProfile("Product", "Product", product.object());
    // Made for reading, so the store has kept no copy of the stored state that a rollback could
    // use.
    auto store = MakeStore(SettingsType::Local, Allowed({{"Good", "wm"}, {"Product", "Product"}}), 0);
    // Touched before "Good" so that it is saved after it: the failure has to strike once "Good"
    // has been written.
    cTmProfile& p = (*store)[S8("Product")];
    cTmProfile& good = (*store)[S8("Good")];
    SetValue(good, 5);
    // Changed behind the storage's back after the load: the rollback restores what was there
    // when the write came.
    SetValue(tessel.Find("Good")->m_profile, 3);
    p.m_data.m_settings.reset();  // the product profile's save hook fails
    const std::uint32_t writes = tessel.CallCount(Call::SetProfileInfo);
    EXPECT_TRUE(ThrowsCheckFailed([&] { store->SaveChanges(); }));
    // Written, then put back.
    EXPECT_EQ(tessel.CallCount(Call::SetProfileInfo) - writes, 2u);
    EXPECT_EQ(SettingsOf<ProxySettings>("Good")->m_useProxy, 3u);

    // A storage that reads only fetches each profile once.
    auto reader = MakeStore(SettingsType::Local, Allowed({{"Good", "wm"}}), 0);
    const std::uint32_t before = tessel.CallCount(Call::GetProfileInfo);
    EXPECT_EQ(ValueOf((*reader)[S8("Good")]), 3u);
    EXPECT_EQ(tessel.CallCount(Call::GetProfileInfo) - before, 1u);
}

TEST_F(FacadeTest, AnEnabledLocalProfileEnablesItsContainerFirst) {
    AddProfile("Protection", "container", nullptr);
    AddWeb(1, "Web", "Protection");
    AddWeb(1, "Also", "Protection");
    auto store = MakeStore(SettingsType::Local, Allowed({{"Web", "wm"}}));
    cTmProfile& web = (*store)[S8("Web")];
    // Enabling the child is all the caller does; the save finds the parent container disabled and
    // enables it too.
    web.m_data.m_enabled = 1;
    store->SaveChanges();
    EXPECT_EQ(tessel.CallCount(Call::SetProfileEnabled), 1u);
    EXPECT_EQ(tessel.Find("Protection")->m_profile.m_data.m_enabled, 1u);
    EXPECT_EQ(tessel.Find("Web")->m_profile.m_data.m_enabled, 1u);
    EXPECT_TRUE(TraceMentions("EnableContainerProfileIfChildEnabled] Enable 'Protection'"));
    // The prefix ends in a space and each mark begins with one, so the trace text has two spaces
    // at that place. Both belong to the expected text.
    for (const char* mark : {" begin", " end"})
        EXPECT_TRUE(TraceMentions(
            std::string("[trunel_common::container_profile_helpers::EnableContainerProfilesIfNecessary] ") + mark))
            << mark;

    // A container that is enabled already is not touched.
    auto again = MakeStore(SettingsType::Local, Allowed({{"Also", "wm"}}));
    (*again)[S8("Also")].m_data.m_enabled = 1;
    again->SaveChanges();
    // The count covers both saves, so still being 1 means that the second save added no call.
    EXPECT_EQ(tessel.CallCount(Call::SetProfileEnabled), 1u);
}

// After a policy save a container's state follows its children: enabled if it has an enabled
// child, disabled if it has none. "Controls" is neither declared nor touched in this store and is
// still adjusted, so the pass is not limited to the profiles being saved.
TEST_F(FacadeTest, APolicySaveBringsTheContainersIntoLine) {
    AddProfile("Protection", "container", nullptr)->m_profile.m_data.m_enabled = 1;
    AddWeb(1, "Web", "Protection");
    AddProfile("Controls", "container", nullptr);
    AddWeb(1, "Device", "Controls")->m_profile.m_data.m_enabled = 1;
    auto store = MakeStore(SettingsType::Policy, Allowed({{"Web", "wm"}}));
    (*store)[S8("Web")];
    store->SaveChanges();
    // Protection's only child is disabled: the container is disabled through its configuration;
    // Controls has an enabled child and is enabled.
    const auto& requests = tm.Containers().StateRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (std::pair<std::string, std::uint8_t>{"Protection", 0}));
    EXPECT_EQ(requests[1], (std::pair<std::string, std::uint8_t>{"Controls", 1}));
    const auto states = tessel.StateRequests();
    ASSERT_EQ(states.size(), 2u);
    // The state sent on is not the flag itself: the request to disable, 0, arrives as 4, while the
    // request to enable, 1, arrives as 1.
    EXPECT_EQ(states[0], (std::pair<std::string, std::uint32_t>{"Protection", 4}));
    EXPECT_EQ(states[1], (std::pair<std::string, std::uint32_t>{"Controls", 1}));
    EXPECT_EQ(tessel.Find("Protection")->m_profile.m_data.m_enabled, 0u);
    EXPECT_EQ(reports.CountOf("m_ref == 0"), 0u);

    // A request the configuration reports as failed ends the save with the disable message.
    tessel.Find("Protection")->m_profile.m_data.m_enabled = 1;
    tm.Containers().FailStateRequests(0x80000045);
    auto failing = MakeStore(SettingsType::Policy, Allowed({{"Web", "wm"}}));
    (*failing)[S8("Web")];
    EXPECT_EQ(ResultOf([&] { failing->SaveChanges(); }), static_cast<zul::result_t>(0x80000045));
}

TEST_F(FacadeTest, TheUpdatersGroupRecordIsKeptApart) {
    UpdaterTaskSettings updater;
    Set(updater.m_source.m_text88, "local source");
    AddProfile("Updater", "updater", updater.object());
    // Counted in 100 ns units since 1601 this is 07.03.2024 09:05:01 UTC, the stamp expected in
    // the saved record. The time has to stay fixed until SaveChanges has run, because the stamp is
    // made during the save.
    platform::system_time_control::SetFixedTime(133542759010000000ull);
    {
        auto store = MakeStore(SettingsType::LocalTask, Allowed({{"Updater", "updater"}}), 1, 3,
                               DependentProfile(S8("Updater"), S8("updater"), true));
        cTmProfile& profile = (*store)[S8("Updater")];
        // The load hook swaps the updater's one-mode record for a group record with a local and a
        // mobile part. Nothing is kept in the profile's storage yet, so both parts start out as
        // copies of the profile's own settings.
        auto* group = tessel::RecordCast<GroupUpdateTaskSettings>(profile.m_data.settings());
        ASSERT_NE(group, nullptr);
        // This id has to follow the type of the record in the profile: it is switched to the group
        // record's id on load and back to the one-mode id on save, as checked further down.
        EXPECT_EQ(profile.m_values856[0], GroupUpdateTaskSettings::kSerId);
        EXPECT_EQ(Text(group->m_local.m_source.m_text88), "local source");
        EXPECT_EQ(Text(group->m_mobile.m_source.m_text88), "local source");
        Set(group->m_mobile.m_source.m_text88, "mobile source");
        // A second access in the same request is served from the cache: the hook ran once.
        EXPECT_EQ(&(*store)[S8("Updater")], &profile);
        EXPECT_EQ(tessel.CallCount(Call::GetProfileStorage), 1u);
        store->SaveChanges();
    }
    platform::system_time_control::SetFixedTime(0);
    // The profile holds a fresh one-mode record stamped with the save time ...
    cTmProfileTree* saved = tessel.Find("Updater");
    auto* fresh = tessel::RecordCast<UpdaterTaskSettings>(saved->m_profile.m_data.settings());
    ASSERT_NE(fresh, nullptr);
    // Rules out that the group record itself went into the profile, where a one-mode record is
    // expected.
    EXPECT_FALSE(fresh->isBasedOn(GroupUpdateTaskSettings::kSerId));
    EXPECT_EQ(saved->m_profile.m_values856[0], UpdaterTaskSettings::kSerId);
    EXPECT_EQ(Text(fresh->m_schedule.m_timeStamp), "07.03.2024 09:05:01");
    // The fresh record does not carry the source over; that text now lives in the group record
    // kept in the profile's storage.
    EXPECT_EQ(Text(fresh->m_source.m_text88), "");

    // ... and the group record lives in the profile's storage, read back on the next load.
    auto store = MakeStore(SettingsType::LocalTask, Allowed({{"Updater", "updater"}}), 0, 3,
                           DependentProfile(S8("Updater"), S8("updater"), true));
    const cTmProfile& reloaded = (*store)[S8("Updater")];
    auto* group = tessel::RecordCast<GroupUpdateTaskSettings>(reloaded.m_data.settings());
    ASSERT_NE(group, nullptr);
    // The two parts now differ, which shows that the change to the mobile part was stored and did
    // not spill into the local one.
    EXPECT_EQ(Text(group->m_mobile.m_source.m_text88), "mobile source");
    EXPECT_EQ(Text(group->m_local.m_source.m_text88), "local source");
}

TEST_F(FacadeTest, AnUpdaterThatDoesNotTakePartIsLeftAsItIs) {
    UpdaterTaskSettings updater;
    // This flag keeps the updater out of the group handling: the record stays in its one-mode
    // form, and the profile's storage is not asked for on load or on save.
    AddProfile("Updater", "updater", updater.object())->m_profile.m_base.m_flags = 0x4;
    auto store = MakeStore(SettingsType::LocalTask, Allowed({{"Updater", "updater"}}), 1, 3,
                           DependentProfile(S8("Updater"), S8("updater"), true));
    cTmProfile& profile = (*store)[S8("Updater")];
    EXPECT_NE(tessel::RecordCast<UpdaterTaskSettings>(profile.m_data.settings()), nullptr);
    EXPECT_EQ(tessel::RecordCast<GroupUpdateTaskSettings>(profile.m_data.settings()), nullptr);
    store->SaveChanges();
    EXPECT_EQ(tessel.CallCount(Call::GetProfileStorage), 0u);
}

// The "Product" profile's passwords.
class ProductProfileTest : public FacadeTest {
protected:
    // Takes both passwords in the form in which they are to be stored, so callers pass the result
    // of Protect, a UI stored form or an empty string. The record goes straight into the task
    // manager and no load or save hook runs.
    void AddProduct(const std::string& storedProxy, const std::string& storedMail = "") {
        ProductSettings product;
        Set(product.m_proxy.m_strProxyPassword, storedProxy.c_str());
        Set(product.m_strMailPassword, storedMail.c_str());
        AddProfile("Product", "Product", product.object());
    }
    // Reads the record held by the task manager, not the copy in a store's cache, so a change made
    // through a store shows up here only after its save.
    ProductSettings* Stored() { return SettingsOf<ProductSettings>("Product"); }
    // Dereferences the cast without a check; the profile's settings must be a product record.
    static ProductSettings& Of(cTmProfile& p) { return *tessel::RecordCast<ProductSettings>(p.m_data.settings()); }
};

TEST_F(ProductProfileTest, AProxyPasswordIsEncryptedOnSaveAndReadableAfterLoad) {
    AddProduct(Protect("secret"));
    {
        auto store = MakeStore(SettingsType::Local, Allowed({{"Product", "Product"}}));
        cTmProfile& profile = (*store)[S8("Product")];
        // Converters see the password's bytes as base64 text.
        EXPECT_EQ(Text(Of(profile).m_proxy.m_strProxyPassword), Base64("secret"));
        Set(Of(profile).m_proxy.m_strProxyPassword, "YWJj");  // the bytes of "abc"
        store->SaveChanges();
    }
    const std::string stored = Text(Stored()->m_proxy.m_strProxyPassword);
    // The stored form is not the padded base64 text that converters work with.
    EXPECT_EQ(stored.find('='), std::string::npos);
    EXPECT_EQ(stored.find("abc"), std::string::npos);
    zul::blob_t bytes;
    EXPECT_TRUE(cu::DecodeStoredForm(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(), bytes));
    // The base64 layer is taken off before encryption: what is protected is the three bytes "abc",
    // not the text "YWJj". Were it left on, the next load would encode the password a second time.
    EXPECT_EQ(Unprotect(stored), "abc");

    auto store = MakeStore(SettingsType::Local, Allowed({{"Product", "Product"}}));
    EXPECT_EQ(Text(Of((*store)[S8("Product")]).m_proxy.m_strProxyPassword), "YWJj");
    // Looks for the plain passwords in everything traced by both stores, on load and on save.
    for (const char* secret : {"secret", "abc"}) EXPECT_FALSE(TraceMentions(secret)) << secret;
}

TEST_F(ProductProfileTest, APolicyKeepsItsPasswordProtectedAndGivesItBackReadable) {
    AddProfile("Protection", "container", nullptr);
    AddProduct(Protect("local"));
    {
        auto store = MakeStore(SettingsType::Policy, Allowed({{"Product", "Product"}}));
        cTmProfile& profile = (*store)[S8("Product")];  // no policy yet: made from the local profile
        // The local profile's password was decrypted on the way into the new policy, so a
        // converter sees the same readable form as in a local request.
        EXPECT_EQ(Text(Of(profile).m_proxy.m_strProxyPassword), Base64("local"));
        Set(Of(profile).m_proxy.m_strProxyPassword, Base64("policy").c_str());
        store->SaveChanges();
    }
    const cTmRecordNode* policy = tm.Policy("Product");
    ASSERT_NE(policy, nullptr);
    const auto* stored = tessel::RecordCast<ProductSettings>(policy->m_data.settings());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Unprotect(Text(stored->m_proxy.m_strProxyPassword)), "policy");
    // The local profile keeps its own password although the policy was made from it.
    EXPECT_EQ(Unprotect(Text(Stored()->m_proxy.m_strProxyPassword)), "local");

    auto store = MakeStore(SettingsType::Policy, Allowed({{"Product", "Product"}}), 0);
    EXPECT_EQ(Text(Of((*store)[S8("Product")]).m_proxy.m_strProxyPassword), Base64("policy"));
    EXPECT_TRUE(TraceMentions("existing policy Product"));
    // The closing quote is needed in the search text: the password is the word "policy", which
    // ordinary trace lines such as the one checked above contain as well.
    EXPECT_FALSE(TraceMentions("policy\""));
}

TEST_F(ProductProfileTest, AnEmptyProxyPasswordStaysEmpty) {
    AddProduct("");
    auto store = MakeStore(SettingsType::Local, Allowed({{"Product", "Product"}}));
    cTmProfile& profile = (*store)[S8("Product")];
    EXPECT_TRUE(Of(profile).m_proxy.m_strProxyPassword.empty());
    store->SaveChanges();
    EXPECT_TRUE(Stored()->m_proxy.m_strProxyPassword.empty());
    // An empty password bypasses the encryptor. Otherwise the profile would hold protected text
    // for nothing and look as if a password had been set.
    EXPECT_EQ(encryptor->EncryptCalls(), 0u);
}

TEST_F(ProductProfileTest, AFailingDecryptionIsCountedAnnouncedAndLosesNothing) {
    const std::string stored = Protect("secret");
    AddProduct(stored);
    // Set after Protect has made the stored text, so the text itself is valid and just cannot be
    // opened for the time being.
    encryptor->FailDecrypt(0x80000046);
    {
        auto store = MakeStore(SettingsType::Local, Allowed({{"Product", "Product"}}));
        cTmProfile& profile = (*store)[S8("Product")];
        // The converter gets an empty password and no exception, so the remaining settings can
        // still be read and changed.
        EXPECT_TRUE(Of(profile).m_proxy.m_strProxyPassword.empty());
        Set(Of(profile).m_proxy.m_serverAddress, "proxy.example");  // another change, the password untouched
        store->SaveChanges();
    }
    // The mail password is empty and is not decrypted, so the proxy password accounts for the
    // single failure. The save adds none.
    EXPECT_EQ(Count("DecryptSensitiveDataFailCount"), 1u);
    EXPECT_TRUE(persistent->Has("DecryptSensitiveDataFailDate"));
    ASSERT_EQ(tessel.Messages().size(), 1u);
    EXPECT_EQ(tessel.Messages()[0].msgClass, 0xF35C70CBu);
    EXPECT_EQ(tessel.Messages()[0].msgId, 0x100Bu);
    // The stored password survives the save.
    EXPECT_EQ(Text(Stored()->m_proxy.m_strProxyPassword), stored);
    EXPECT_EQ(Text(Stored()->m_proxy.m_serverAddress), "proxy.example");
    encryptor->FailDecrypt(0);
    EXPECT_EQ(Unprotect(Text(Stored()->m_proxy.m_strProxyPassword)), "secret");
}

// A policy's passwords pass two decryptions on load (the policy's own and the "Product" hook's);
// the second must not forget what the first kept: a password that did not decrypt and was not
// changed is written back as stored, and one that did decrypt keeps its stored text when its new
// value cannot be encrypted.
TEST_F(ProductProfileTest, APolicysStoredPasswordsSurviveTheSecondDecryptionOnLoad) {
    AddProfile("Protection", "container", nullptr);
    AddProduct(Protect("local"));
    const std::string storedProxy = Protect("proxy secret");
    const std::string storedUser = Protect("user secret");
    struct Case {
        const char* name;
        bool failDecrypt;  // on load
        bool failEncrypt;  // on save
        const char* countKey;  // where the two fields' failures are counted
        const char* dateKey;
    };
    const Case cases[] = {
        {"not decrypted, not changed", true, false, "DecryptSensitiveDataFailCount", "DecryptSensitiveDataFailDate"},
        {"decrypted, encryption refused", false, true, "EncryptSensitiveDataFailCount",
         "EncryptSensitiveDataFailDate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The policy is placed directly in the task manager, bypassing the hooks. This happens
            // anew for each case, so the second one does not start from what the first saved.
            ProductSettings settings;
            Set(settings.m_proxy.m_strProxyPassword, storedProxy.c_str());
            Set(settings.m_proxy.m_strUserDefinedProxyPassword, storedUser.c_str());
            cTmRecordNode node;
            ASSERT_EQ(node.m_componentType.assign("Product", tessel::cCP_ANSI), tessel::errOK);
            ASSERT_EQ(node.m_name.assign("Product", tessel::cCP_ANSI), tessel::errOK);
            ASSERT_EQ(node.m_data.m_settings.assign(*settings.object()), tessel::errOK);
            ASSERT_EQ(tm.SetPolicy("Product", node), tessel::errOK);
        }
        encryptor->FailDecrypt(c.failDecrypt ? 0x80000046 : 0);
        {
            auto store = MakeStore(SettingsType::Policy, Allowed({{"Product", "Product"}}), 0);
            cTmProfile& profile = (*store)[S8("Product")];
            // Empty exactly when decryption was made to fail, which confirms that the case set up
            // the state its name describes.
            EXPECT_EQ(Of(profile).m_proxy.m_strUserDefinedProxyPassword.empty(), c.failDecrypt);
            // Holds the case's own name, so finding it in the policy afterwards proves that this
            // save wrote the record and that the old one was not simply left standing.
            Set(Of(profile).m_proxy.m_serverAddress, c.name);  // another change
            // Switched on after the load, so that the refusal strikes while saving. Both failures
            // are switched off again before the results are opened with Unprotect.
            encryptor->FailEncrypt(c.failEncrypt ? 0x80000046 : 0);
            store->SaveChanges();
        }
        encryptor->FailDecrypt(0);
        encryptor->FailEncrypt(0);
        const cTmRecordNode* policy = tm.Policy("Product");
        ASSERT_NE(policy, nullptr);
        const auto* written = tessel::RecordCast<ProductSettings>(policy->m_data.settings());
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(Text(written->m_proxy.m_serverAddress), c.name);
        // Compared as text, not by meaning: the kept form has to come back unchanged, since a
        // password encrypted anew need not give the same text.
        EXPECT_EQ(Text(written->m_proxy.m_strUserDefinedProxyPassword), storedUser);
        EXPECT_EQ(Unprotect(Text(written->m_proxy.m_strProxyPassword)), "proxy secret");
        // Two fields, one failure each. In the first case the fields pass two decryptions on load,
        // yet the count is 2 and not 4, so the second pass does not count a password that the
        // first one already gave up on.
        EXPECT_EQ(Count(c.countKey), 2u);
        EXPECT_TRUE(persistent->Has(c.dateKey));
    }
    // Only the failed decryptions were announced, once per field.
    EXPECT_EQ(tessel.Messages().size(), 2u);
    for (const char* secret : {"proxy secret", "user secret"}) EXPECT_FALSE(TraceMentions(secret)) << secret;
}

TEST_F(ProductProfileTest, UiRequestsSeeProtectedPasswordsAndKeepAMailPasswordThatDoesNotDecrypt) {
    // Cuts each 16-bit unit down to one byte, which is right as long as the stored form consists
    // of ASCII characters.
    auto narrow = [](const zul::string16_t& wide) {
        std::string out;
        for (char16_t c : wide) out.push_back(static_cast<char>(c));
        return out;
    };
    const std::string mailText = narrow(ui->StoredForm(u"mail secret"));
    // The UI's stored form made under another host's key: recognisably protected, not readable here.
    host::Ref<host::storage::UiDataProtector> otherUi{new host::storage::UiDataProtector};
    const std::string foreignMail = narrow(otherUi->StoredForm(u"other host"));
    AddProduct(Protect("secret"), foreignMail);
    {
        auto store = MakeStore(SettingsType::UI, Allowed({{"Product", "Product"}}));
        cTmProfile& profile = (*store)[S8("Product")];
        // The proxy password reaches the UI as base64 text of UI-protected bytes.
        const std::string proxy = Text(Of(profile).m_proxy.m_strProxyPassword);
        EXPECT_FALSE(proxy.empty());
        // Differs from the local form of the same password, so the UI is not handed the plain
        // bytes in mere base64.
        EXPECT_NE(proxy, Base64("secret"));
        EXPECT_TRUE(Of(profile).m_strMailPassword.empty());
        EXPECT_TRUE(TraceMentions("Clear the password for email notifications as it cannot be decrypted"));
        store->SaveChanges();
    }
    // The proxy password made the round trip through the UI's form: the save opened that form and
    // protected the password for storage again, and the secret came out the same.
    EXPECT_EQ(Unprotect(Text(Stored()->m_proxy.m_strProxyPassword)), "secret");
    // The mail password was shown as empty but is written back exactly as stored, so the host that
    // can open it loses nothing.
    EXPECT_EQ(Text(Stored()->m_strMailPassword), foreignMail);

    // A mail password in the UI's stored form, and one an older save left in clear, both go to
    // the UI protected and come back in the UI's stored form.
    for (const std::string& older : {mailText, std::string("mail secret")}) {
        SCOPED_TRACE(older);
        // Put straight into the stored record, so the store made next loads this text as if an
        // earlier save had left it there.
        Set(Stored()->m_strMailPassword, older.c_str());
        auto store = MakeStore(SettingsType::UI, Allowed({{"Product", "Product"}}));
        cTmProfile& profile = (*store)[S8("Product")];
        const std::string shown = Text(Of(profile).m_strMailPassword);
        EXPECT_FALSE(shown.empty());
        // For the clear text this means it is not shown as it is; for the UI's stored form it
        // means the converter sees another representation than the stored one.
        EXPECT_NE(shown, older);
        store->SaveChanges();
        const std::string saved = Text(Stored()->m_strMailPassword);
        EXPECT_EQ(saved.find("mail secret"), std::string::npos);
        // After the save both starting points end in the same state: a password left in clear has
        // been brought into the UI's stored form without being changed by the user.
        EXPECT_EQ(UiOpened(saved), "mail secret");
    }
    EXPECT_FALSE(TraceMentions("mail secret"));
}

TEST_F(ProductProfileTest, AUiSaveConfirmsTheCloudReputationServices) {
    cTsWimInfoProviderSettings wim;
    wim.m_requestsAgreement.m_accepted = 5;
    wim.m_statisticsAgreement.m_accepted = 0;
    AddProfile("WimInfoProvider", "wim_info_provider", wim.object());
    auto store = MakeStore(SettingsType::UI, Allowed({{"WimInfoProvider", "wim_info_provider"}}));
    (*store)[S8("WimInfoProvider")];
    store->SaveChanges();
    ASSERT_EQ(wimConfirmation->Calls().size(), 1u);
    const auto& call = wimConfirmation->Calls()[0];
    // Both services are confirmed together in one call, the requests agreement first and the
    // statistics agreement second. The accepted values are reduced to a flag: 5 becomes 1 and 0
    // stays 0.
    ASSERT_EQ(call.size(), 2u);
    EXPECT_EQ(call[0].kind, 0u);
    EXPECT_EQ(call[0].agreement, u"a4");
    EXPECT_EQ(call[0].flag, 1u);
    EXPECT_EQ(call[1].kind, 1u);
    EXPECT_EQ(call[1].agreement, u"a5");
    EXPECT_EQ(call[1].flag, 0u);

    // When the agreements cannot be obtained, the save fails with that result instead of passing
    // over the confirmation.
    wimAgreements->Fail(0x80000045);
    auto failing = MakeStore(SettingsType::UI, Allowed({{"WimInfoProvider", "wim_info_provider"}}));
    (*failing)[S8("WimInfoProvider")];
    EXPECT_EQ(ResultOf([&] { failing->SaveChanges(); }), static_cast<zul::result_t>(0x80000045));
}

// Task-schedule modifiers.
class CountingModifier final : public pex_settings_compatibility::IConfigurationModifier {
public:
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
    std::uint32_t refs = 1;
};

TEST_F(FacadeTest, ModifiersAreHandedToTheProfileConfigurationsOnSave) {
    CountingModifier first;
    CountingModifier second;
    {
        auto store = MakeStore(SettingsType::Local, {});
        // The store takes over the caller's reference: the count starts at 1 and has dropped to 0
        // once the modifier is replaced. A caller who wants to go on using a modifier needs a
        // reference of its own.
        store->SetConfigurationModifier(S8("Task"), &first);
        store->SetConfigurationModifier(S8("Task"), &second);  // replaces and releases the first
        EXPECT_EQ(first.refs, 0u);
        store->SaveChanges();
        const auto& updates = tessel.Configurations().Updates();
        // One update for "Task", although two modifiers were set for it: the replaced one must not
        // reach the configurations.
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].profileName, "Task");
        EXPECT_EQ(updates[0].kind, 8u);
        EXPECT_EQ(updates[0].data, static_cast<tessel::cObject*>(&second));
        EXPECT_EQ(updates[0].request.kind, 0u);
    }
    // The store lets go of its modifier by the time it is destroyed. The modifiers are declared
    // outside the block so that they outlive it.
    EXPECT_EQ(second.refs, 0u);
}

// Creating tasks.
TEST_F(FacadeTest, EnsureTaskExistsCreatesAMissingTaskOnly) {
    AddWeb(1, "Existing");
    pex_settings_compatibility::Task::Header header;
    header.name = S8("Existing");
    header.type = S8("iocscan");
    auto store = MakeStore(SettingsType::Local, {});
    // True means that the task was there already, in which case nothing is created; false means
    // that it had to be created by this call.
    EXPECT_TRUE(store->EnsureTaskExists(header));
    EXPECT_EQ(tessel.CallCount(Call::CreateProfile), 0u);

    // The same header is changed step by step, so fields not set again, such as the type "iocscan"
    // here, carry over from the previous call.
    header.name = S8("NewTask");
    header.profileFlagA = true;
    header.profileFlags = 0x30;
    header.origin = static_cast<pex_settings_compatibility::Task::ProfileOrigin>(2);
    header.displayName = zul::string16_t(u"Scan for indicators");
    header.accountEnabled = true;
    header.accountName = zul::string16_t(u"svc");
    header.schedule.type = static_cast<pex_settings_compatibility::Task::ScheduleType>(0);
    EXPECT_FALSE(store->EnsureTaskExists(header));
    cTmProfileTree* created = tessel.Find("NewTask");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Text(created->m_profile.m_base.m_componentType), "iocscan");
    EXPECT_EQ(created->m_profile.m_base.m_value76, 1u);
    EXPECT_EQ(created->m_profile.m_base.m_flags, 0x30u);
    EXPECT_EQ(created->m_profile.m_base.m_value80, 0u);
    EXPECT_EQ(created->m_profile.m_base.m_origin, 2u);
    // The header itself is written: account block, and for the IOC scan task no schedule record
    // but the part mask without its schedule bit.
    EXPECT_EQ(created->m_profile.m_data.m_record161400.m_flag80, 1u);
    EXPECT_TRUE(tessel::IsEqual(created->m_profile.m_data.m_record161400.m_text88, u"svc"));
    EXPECT_EQ(created->m_profile.m_data.m_mask & 0x2u, 0u);
    EXPECT_EQ(Text(created->m_profile.m_base.m_text), "Scan for indicators");
    EXPECT_EQ(created->m_profile.m_data.m_enabled, 1u);

    // Any other task carries its schedule in the new profile's schedule record.
    header.name = S8("Scan");
    header.type = S8("ods");
    header.schedule.type = static_cast<pex_settings_compatibility::Task::ScheduleType>(1);
    header.schedule.minutes = 15;
    EXPECT_FALSE(store->EnsureTaskExists(header));
    ASSERT_NE(tessel.Find("Scan"), nullptr);
    // Schedule types are translated, not copied: type 1 in the header becomes 0 in the record,
    // while the 15 minutes arrive unchanged.
    EXPECT_EQ(tessel.Find("Scan")->m_profile.m_data.m_schedule.m_type, 0u);
    EXPECT_EQ(tessel.Find("Scan")->m_profile.m_data.m_schedule.m_minutes, 15u);

    header.name = S8("Other");
    // An origin that cannot be translated is refused before the profile is created, so no
    // half-made task is left behind, as the last check confirms.
    header.origin = static_cast<pex_settings_compatibility::Task::ProfileOrigin>(9);
    EXPECT_TRUE(ThrowsCheckFailed([&] { store->EnsureTaskExists(header); }));
    EXPECT_EQ(tessel.Find("Other"), nullptr);
}

}  // namespace
}  // namespace storage_test
