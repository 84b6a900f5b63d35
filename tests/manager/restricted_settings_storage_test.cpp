/*
 * Exercises the three views that a converter can be given over a settings storage: read-only,
 * without saving, and full. A view holds a list of allowed profiles, passes reads on to the
 * storage beneath and reports those outside the list, while a refused save or kept object stops at
 * the view. A place in the code reports its first breach and stays silent afterwards, so the
 * expected texts count places and not calls. The recording storage shows which calls got through.
 */
#include "kinds/restricted_settings_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/manager_recording_storage.h"
#include "host/report_recorder.h"
#include "zul/exceptions.h"

namespace {

namespace pex = pex_settings_compatibility;
using manager_test::RecordingStorage;

zul::string8_t S8(const char* text) { return zul::string8_t(text); }

std::vector<pex::DependentProfile> WebProfiles() {
    std::vector<pex::DependentProfile> list;
    list.emplace_back(S8("Web_Monitoring"), S8("wm"), true);
    list.emplace_back(S8("httpscan"), S8("httpscan"), true);
    return list;
}

// A modifier that counts references without deleting itself, so it can live on the test's stack.
// It starts at 1 for the test's own reference.
class CountingModifier final : public pex::IConfigurationModifier {
public:
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
    std::uint32_t refs = 1;
};

// The reported text is the checked expression itself, so this has to match the view's check letter
// for letter.
constexpr char kProfileCheck[] = "IsProfileAllowed(profileName)";

class RestrictedStorage : public ::testing::Test {
protected:
    // Each test expects the first breach at a place to be reported, whichever tests ran before it,
    // so the memory of places that have reported must not carry over between tests.
    host::ReportRecorder reports;
    RecordingStorage storage;
};

TEST_F(RestrictedStorage, ReadsAListedProfileSilentlyAndAnUnlistedOneAfterOneReport) {
    const pex::RestrictedSettingsStorage view(WebProfiles(), storage);
    const cTmProfile& listed = view[S8("httpscan")];
    // Comparing addresses shows that the view hands out the storage's own entry and not a copy.
    EXPECT_EQ(&listed, storage.Cached("httpscan"));
    EXPECT_EQ(reports.Count(), 0u);

    // Case counts: the lower-case name is outside the list, reported, and still served.
    const cTmProfile& lower = view[S8("web_monitoring")];
    EXPECT_EQ(&lower, storage.Cached("web_monitoring"));
    const cTmProfile& again = view[S8("Other")];
    EXPECT_EQ(&again, storage.Cached("Other"));
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{kProfileCheck});
    EXPECT_EQ(storage.calls().read, (std::vector<std::string>{"httpscan", "web_monitoring", "Other"}));
}

TEST_F(RestrictedStorage, ForwardsQueriesWithoutAnyCheck) {
    pex::RestrictedSettingsStorage view({}, storage);
    storage.MarkPresent("Anything");
    EXPECT_TRUE(view.HasProfile(S8("Anything")));
    EXPECT_FALSE(view.HasProfile(S8("Missing")));
    EXPECT_EQ(view.IsAvailable(), RecordingStorage::kAvailableAnswer);
    // The cast moves the pointer to the storage's ITaskContext base, which is the address the view
    // is expected to return.
    EXPECT_EQ(view.GetTaskContext(), static_cast<pex::ITaskContext*>(&storage));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(storage.calls().has.size(), 2u);
}

// An empty list allows nothing; it does not mean that there is no restriction.
TEST_F(RestrictedStorage, AnEmptyListReportsTheFirstReadAndServesIt) {
    const pex::RestrictedSettingsStorage view({}, storage);
    const cTmProfile& entry = view[S8("Product")];
    EXPECT_EQ(&entry, storage.Cached("Product"));
    EXPECT_EQ(reports.CountOf(kProfileCheck), 1u);
}

// On a view that is not const, the brackets pick the modifying operator. The read-only form
// reports that and falls back to a read, so the caller still gets a usable entry. Both names are
// listed, so the one text comes from the refusal and not from the profile check.
TEST_F(RestrictedStorage, TheReadOnlyFormServesAModificationAsARead) {
    pex::RestrictedSettingsStorage view(WebProfiles(), storage);
    cTmProfile& entry = view[S8("httpscan")];
    EXPECT_EQ(&entry, storage.Cached("httpscan"));
    EXPECT_TRUE(storage.calls().modify.empty());
    EXPECT_EQ(storage.calls().read, std::vector<std::string>{"httpscan"});
    view[S8("Web_Monitoring")];
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"false"});
}

TEST_F(RestrictedStorage, SavingAndKeepingObjectsAreRefusedWhereTheFormSaysSo) {
    // Each AddRef below makes the reference that the following call takes over. Three are handed
    // in and three have to be released: 1 + 3 - 3 leaves the test's own 1.
    CountingModifier modifier;
    {
        pex::RestrictedSettingsStorage readOnly(WebProfiles(), storage);
        readOnly.SaveChanges();
        modifier.AddRef();
        readOnly.SetConfigurationModifier(S8("httpscan"), &modifier);
    }
    {
        pex::RestrictedSettingsStorageNoSave noSave(WebProfiles(), storage);
        noSave.SaveChanges();
        modifier.AddRef();
        noSave.SetConfigurationModifier(S8("httpscan"), &modifier);
    }
    {
        // The full form differs in saving alone: its save reaches the storage, while the modifier
        // is refused here as well.
        pex::RestrictedSettingsStorageFull full(WebProfiles(), storage);
        modifier.AddRef();
        full.SetConfigurationModifier(S8("httpscan"), &modifier);
        full.SaveChanges();
    }
    // Every modifier handed in was released; nothing reached the store but the full save.
    EXPECT_EQ(modifier.refs, 1u);
    EXPECT_TRUE(storage.calls().keep.empty());
    EXPECT_EQ(storage.calls().save, 1u);
    // The refusal of a save and of keeping an object are two places, each reported once.
    EXPECT_EQ(reports.Texts(), (std::vector<std::string>{"false", "false"}));
}

TEST_F(RestrictedStorage, TheNoSaveFormModifiesThroughTheStoreAfterTheProfileCheck) {
    pex::RestrictedSettingsStorageNoSave view(WebProfiles(), storage);
    cTmProfile& entry = view[S8("httpscan")];
    EXPECT_EQ(&entry, storage.Cached("httpscan"));
    EXPECT_EQ(storage.calls().modify, std::vector<std::string>{"httpscan"});
    EXPECT_EQ(reports.Count(), 0u);
    view[S8("Other")];
    // The modification check is a place of its own, beside the read check.
    std::as_const(view)[S8("Other")];
    EXPECT_EQ(reports.CountOf(kProfileCheck), 2u);
    view.SaveChanges();
    EXPECT_EQ(storage.calls().save, 0u);
}

TEST_F(RestrictedStorage, ASecondBreachAtOnePlaceByAnotherViewReportsNothing) {
    {
        const pex::RestrictedSettingsStorage first(WebProfiles(), storage);
        first[S8("Other")];
    }
    // The memory of a reported breach belongs to the place in the code, so neither a new view,
    // another form nor another profile name brings a second report.
    const pex::RestrictedSettingsStorageFull second(WebProfiles(), storage);
    second[S8("Another")];
    EXPECT_EQ(reports.CountOf(kProfileCheck), 1u);
}

TEST_F(RestrictedStorage, AFullViewOverANoSaveViewModifiesButCannotSave) {
    pex::RestrictedSettingsStorageNoSave inner(WebProfiles(), storage);
    pex::RestrictedSettingsStorageFull outer(WebProfiles(), inner);
    cTmProfile& entry = outer[S8("Web_Monitoring")];
    EXPECT_EQ(&entry, storage.Cached("Web_Monitoring"));
    EXPECT_EQ(storage.calls().modify, std::vector<std::string>{"Web_Monitoring"});
    // The outer view passes the save on and the inner one stops it, so stacked views allow no more
    // than the strictest of them. The single report is the inner view's.
    outer.SaveChanges();
    EXPECT_EQ(storage.calls().save, 0u);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"false"});
}

TEST_F(RestrictedStorage, NoFormCreatesATaskProfile) {
    pex::RestrictedSettingsStorageFull view(WebProfiles(), storage);
    try {
        // Unlike a refused save, this refusal throws after its report, so a converter cannot go on
        // as if the task existed.
        view.EnsureTaskExists(pex::Task::Header{});
        FAIL() << "a task profile was created through a converter's view";
    } catch (const zul::ResultCodeException& e) {
        EXPECT_EQ(e.GetResult(), static_cast<zul::result_t>(0x80000042));
    }
    EXPECT_EQ(storage.calls().ensure, 0u);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"false"});
}

TEST_F(RestrictedStorage, TheViewKeepsItsOwnCopyOfTheList) {
    std::vector<pex::DependentProfile> list = WebProfiles();
    const pex::RestrictedSettingsStorage view(list, storage);
    // Had the view kept a reference to the caller's list, this would empty it: the read below
    // would be reported and the size would be 0.
    list.clear();
    view[S8("httpscan")];
    EXPECT_EQ(view.AllowedProfiles().size(), 2u);
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
