// Narrowing a list of kinds to the supported ones, and the light agent's missing update task.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "bridge/tessel_result.h"
#include "host/module_services/module_services.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "module/supported_settings_filter.h"

namespace {

using namespace pex_settings_compatibility;

// Shaped as the settings manager's entries.
struct Entry {
    std::uint32_t id;
    zul::types::vector_t<DependentProfile> dependentProfiles;
};

// Each pair is a profile name and whether that profile is required; all profiles of one entry
// share the same type.
Entry Make(std::uint32_t id, std::vector<std::pair<const char*, bool>> profiles, const char* type = "type") {
    Entry entry{id, {}};
    for (const auto& [name, required] : profiles)
        entry.dependentProfiles.push_back(DependentProfile(zul::string8_t(name), zul::string8_t(type), required));
    return entry;
}

std::vector<std::uint32_t> Ids(const zul::types::vector_t<Entry>& entries) {
    std::vector<std::uint32_t> ids;
    for (const Entry& e : entries) ids.push_back(e.id);
    return ids;
}

class SupportedSettingsFilterTest : public ::testing::Test {
protected:
    // The root is declared before the members built on it, so it is constructed first and
    // destroyed last. Moving it down would hand them the address of an object that does not exist
    // yet.
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    host::TesselTaskManager tm{root};
    host::module_services::ModuleServices services{&root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    std::unique_ptr<cTmProfileTree> tree = std::make_unique<cTmProfileTree>();

    void SetUp() override {
        services.Register(*locator);
        // "Missing" is left out on purpose: the tests use that name for a profile the tree does
        // not hold.
        for (const char* name : {"A", "B", "C", "Updater"}) ASSERT_NE(tm.AddProfile(name, "type"), nullptr);
        // The tree is filled after the profiles are added, so that it contains them.
        ASSERT_EQ(ts_zul::TesselErrorToZulResult(tm.GetProfileInfo(nullptr, tree->object())), 0u);
        // B stays in the tree but is answered as unavailable, which gives a second reason for
        // refusal beside a name the tree lacks.
        services.availability->SetAvailable("B", false);
    }
    AvailabilityContext Context() { return {locator.get(), nullptr, &tm}; }
};

// Once an entry has a required profile, its optional ones no longer matter: entry 4 is refused
// because B is unavailable, although its optional A is there. Without a required one, a single
// available profile is enough, so entry 5 is kept through C and entry 6, with none, is dropped.
TEST_F(SupportedSettingsFilterTest, RequiredProfilesMustAllBeThereOtherwiseAnyOne) {
    zul::types::vector_t<Entry> entries;
    entries.push_back(Make(1, {{"A", true}}));                // required and available
    entries.push_back(Make(2, {{"Missing", true}}));          // required, not in the tree
    entries.push_back(Make(3, {{"A", true}, {"B", false}}));  // only the required one counts
    entries.push_back(Make(4, {{"B", true}, {"A", false}}));
    entries.push_back(Make(5, {{"B", false}, {"C", false}}));  // any one
    entries.push_back(Make(6, {{"B", false}, {"Missing", false}}));
    entries.push_back(Make(7, {}));  // nothing to offer
    zul::types::vector_t<Entry> out;
    out.push_back(Make(99, {}));  // appended to, never cleared
    AppendSupportedEntries(Context(), *tree, entries, SettingsType::Local, out);
    // The kept entries follow the existing 99 in their input order; 2, 4, 6 and 7 are left out.
    EXPECT_EQ(Ids(out), (std::vector<std::uint32_t>{99, 1, 3, 5}));
    // The availability travels with the entry.
    ASSERT_EQ(out[2].dependentProfiles.size(), 2u);
    // Index 2 is entry 3, after 99 and entry 1. Its optional B is marked unavailable although the
    // entry itself is kept.
    EXPECT_TRUE(out[2].dependentProfiles[0].available);
    EXPECT_FALSE(out[2].dependentProfiles[1].available);
}

TEST_F(SupportedSettingsFilterTest, AFailureLeavesTheOutputAsItWas) {
    zul::types::vector_t<Entry> entries;
    entries.push_back(Make(1, {{"A", true}}));             // a task kind of a type the tree has
    // The byte 0xff can never occur in valid UTF-8, so this type name cannot be converted, and the
    // failure surfaces as std::bad_cast.
    entries.push_back(Make(2, {{"C", true}}, "bad\xff"));  // fails after the first was found supported
    zul::types::vector_t<Entry> out;
    out.push_back(Make(99, {}));
    EXPECT_THROW(AppendSupportedEntries(Context(), *tree, entries, SettingsType::LocalTask, out), std::bad_cast);
    // Entry 1 had already qualified, yet it is not in the output: results may be appended only
    // once every entry has been decided.
    EXPECT_EQ(Ids(out), (std::vector<std::uint32_t>{99}));
    // The input still holds both entries, so a caller can use the list again after the failure.
    EXPECT_EQ(Ids(entries), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(SupportedSettingsFilterTest, OnlyTheFirstUpdaterEntryIsRemoved) {
    zul::types::vector_t<Entry> entries;
    entries.push_back(Make(1, {{"A", false}}));
    // The updater is the second profile here, so the search has to look at every profile of an
    // entry and not only at the first.
    entries.push_back(Make(2, {{"B", false}, {"Updater", true}}));
    entries.push_back(Make(3, {{"Updater", true}}));
    EXPECT_TRUE(RemoveLocalUpdaterEntry(entries));
    // One call removes one entry: 2 goes, while 3 stays although it names the updater too. The
    // order of the rest is kept.
    EXPECT_EQ(Ids(entries), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_TRUE(RemoveLocalUpdaterEntry(entries));
    EXPECT_EQ(Ids(entries), (std::vector<std::uint32_t>{1}));
    // With no updater entry left the answer is false and the list is unchanged, so the result
    // tells whether something was removed.
    EXPECT_FALSE(RemoveLocalUpdaterEntry(entries));
    EXPECT_EQ(Ids(entries), (std::vector<std::uint32_t>{1}));
}

}  // namespace
