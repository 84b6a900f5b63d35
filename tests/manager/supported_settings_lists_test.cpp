// The supported lists and descriptions of each settings type, over the converters' real
// profile lists, and their traces.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kinds/settings_chain_selection.h"
#include "manager/settings_dispatch_table.h"
#include "manager/supported_settings.h"
#include "settings_manager_test_support.h"
#include "zul/exceptions.h"

namespace manager_test {
namespace {

// Copies by length rather than up to a terminator, into a string that owns its characters, so the
// result can still be compared after the library string has been changed or destroyed.
std::string S(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

class SupportedSettingsLists : public ManagerFixture {
protected:
    // Takes the raw number so that a test can also ask for a type that nothing serves, such as 7.
    // Each call makes a new manager, so whatever two calls turn out to share cannot live in the
    // manager object itself.
    pex::SettingsManagerPtr Real(std::uint32_t type) {
        return pex::SettingsManagerPtr(new pex::SettingsManager(host.sl(), static_cast<pex::SettingsType>(type)));
    }
    // Keeps the order and any repeats of the returned list, which the checks on chain order depend
    // on.
    std::vector<std::uint32_t> Ids(std::uint32_t type) {
        std::vector<std::uint32_t> ids;
        for (const pex::SupportedSettingsEntry& e : Real(type)->GetSupportedSettings()) ids.push_back(e.id);
        return ids;
    }
    // The result points into the given list and is valid only as long as that list; null means
    // that no entry has the id. Callers that read the entry keep the list in a local, while a
    // temporary list will do only for a null check within the same expression.
    const pex::SupportedSettingsEntry* Find(const zul::types::vector_t<pex::SupportedSettingsEntry>& list,
                                            std::uint32_t id) {
        for (const pex::SupportedSettingsEntry& e : list)
            if (e.id == id) return &e;
        return nullptr;
    }
};

// Chain order is not id order: the list of type 3 starts with 0x57ca5a03 and goes on with the
// smaller 0x0c7176d5. Types 1, 4 and 5 must give one and the same list, and types 2 and 3 end with
// the same kind, 0xb772c078.
TEST_F(SupportedSettingsLists, EachTypeListsItsChainInChainOrder) {
    const std::vector<std::uint32_t> local = Ids(0);
    ASSERT_EQ(local.size(), 11u);
    EXPECT_EQ(local.front(), 0x1d3e35bdu);
    EXPECT_EQ(local.back(), 0x2864267du);
    const std::vector<std::uint32_t> policy = Ids(1);
    ASSERT_EQ(policy.size(), 36u);
    EXPECT_EQ(policy.front(), 0x4b741d57u);
    // Pins a position inside the chain as well as its ends. This is the kind whose profiles the
    // next test compares between types.
    EXPECT_EQ(policy[20], 0x2e90d23du);
    EXPECT_EQ(Ids(4), policy);
    EXPECT_EQ(Ids(5), policy);
    const std::vector<std::uint32_t> localTask = Ids(2);
    ASSERT_EQ(localTask.size(), 54u);
    EXPECT_EQ(localTask.back(), 0xb772c078u);
    EXPECT_EQ(Ids(3), (std::vector<std::uint32_t>{0x57ca5a03, 0x0c7176d5, 0x16eaacfe, 0x216420bf, 0x6d67f9d1,
                                                  0x6ecf4c31, 0x7c8f791a, 0x724eecdc, 0x9ffcb323, 0x97ca35c9,
                                                  0xcd89e119, 0x5a37dd50, 0xb823c531, 0x5fdce2e7, 0x39a99fee,
                                                  0x1f85112e, 0xc5186368, 0x38d30edf, 0xb772c078}));
    const std::vector<std::uint32_t> console = Ids(6);
    ASSERT_EQ(console.size(), 25u);
    EXPECT_EQ(console.front(), 0x4b741d57u);
    EXPECT_EQ(console.back(), 0x339e619du);
}

// One kind id can carry different profiles in different types: 0x2e90d23d lists two under type 1,
// only the first of them under type 2, and is not in the list of type 0 at all.
TEST_F(SupportedSettingsLists, AKindListsTheProfilesOfTheConverterThatServesItInTheType) {
    const auto policy = Real(1)->GetSupportedSettings();
    const pex::SupportedSettingsEntry* fim = Find(policy, 0x2e90d23d);
    ASSERT_NE(fim, nullptr);
    ASSERT_EQ(fim->dependentProfiles.size(), 2u);
    EXPECT_EQ(S(fim->dependentProfiles[0].name), "FileIntegrityMonitor");
    EXPECT_EQ(S(fim->dependentProfiles[0].type), "file_integrity_monitor");
    EXPECT_EQ(S(fim->dependentProfiles[1].name), "SystemIntegrityMonitor");
    EXPECT_EQ(S(fim->dependentProfiles[1].type), "sim");
    const auto localTask = Real(2)->GetSupportedSettings();
    // From here the pointer refers to the second list; both lists are locals, so neither lookup
    // dangles.
    fim = Find(localTask, 0x2e90d23d);
    ASSERT_NE(fim, nullptr);
    ASSERT_EQ(fim->dependentProfiles.size(), 1u);
    EXPECT_EQ(S(fim->dependentProfiles[0].name), "FileIntegrityMonitor");
    EXPECT_EQ(Find(Real(0)->GetSupportedSettings(), 0x2e90d23d), nullptr);
}

TEST_F(SupportedSettingsLists, TheListIsTracedBeforeAndAfterWithEightDigitIds) {
    Real(1)->GetSupportedSettings();
    const std::vector<std::string> lines = LinesOf("GetSupportedSettings");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "begin");
    // A search from the end that may start no later than position 0 can match only at the
    // beginning, so a result of 0 means that the line starts with this text.
    EXPECT_EQ(lines[1].rfind("end: data = [ { \"id\": 0x4b741d57, \"dependentProfiles\": [ { \"name\": ", 0), 0u);
    EXPECT_NE(lines[1].find("{ \"id\": 0x2e90d23d, \"dependentProfiles\": [ { \"name\": \"FileIntegrityMonitor\", "
                            "\"type\": \"file_integrity_monitor\" },{ \"name\": \"SystemIntegrityMonitor\", \"type\": "
                            "\"sim\" } ] }"),
              std::string::npos);
    // This id has a leading zero digit, so the check fails if ids are printed without padding, as
    // 0xaea3307.
    EXPECT_NE(lines[1].find("\"id\": 0x0aea3307, "), std::string::npos);
    // The last five characters close, in turn, the profile list, the last entry and the whole
    // list.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), "] } ]");
}

TEST_F(SupportedSettingsLists, EmptyListsAreTracedWithTheirBrackets) {
    zul::types::vector_t<pex::SupportedSettingsEntry> list;
    // Two spaces stand between the brackets because the opening and the closing bracket each bring
    // their own, with nothing in between. The same holds for the profile list of an entry without
    // profiles.
    EXPECT_EQ(S(pex::SupportedSettingsTraceText(list)), "end: data = [  ]");
    list.push_back(pex::SupportedSettingsEntry{0x5a37dd50, {}});
    // The small id shows the padding to eight digits, and a second entry shows the separator: a
    // comma with no space after it.
    list.push_back(pex::SupportedSettingsEntry{0x0000000f, {}});
    EXPECT_EQ(S(pex::SupportedSettingsTraceText(list)),
              "end: data = [ { \"id\": 0x5a37dd50, \"dependentProfiles\": [  ] },"
              "{ \"id\": 0x0000000f, \"dependentProfiles\": [  ] } ]");
}

// The list's beginning is traced before the type is found to have no chain, so a beginning without
// an end in the trace marks a failed call. For the descriptions the failure must come before the
// callable is asked for anything, hence the count of zero calls.
TEST_F(SupportedSettingsLists, ATypeThatNothingServesTracesTheBeginningAndFails) {
    const auto manager = Real(7);
    EXPECT_THROW(manager->GetSupportedSettings(), zul::RuntimeError);
    EXPECT_EQ(LinesOf("GetSupportedSettings"), std::vector<std::string>{"begin"});
    int calls = 0;
    EXPECT_THROW(manager->GetSupportedSettingsDescriptions([&](const zul::string16_t& name) {
        ++calls;
        return name;
    }),
                 zul::RuntimeError);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(LinesOf("GetSupportedSettingsDescriptions"), std::vector<std::string>{""});
}

// Two orders are at work. The callable is asked in chain order, so the name of 0x57ca5a03 comes
// first, while the result is sorted by id and begins with 0x0c7176d5, the second kind of that
// chain. The fixed answer keeps the texts from playing any part.
TEST_F(SupportedSettingsLists, DescriptionsComeFromTheCallableInChainOrderAndAreKeptByAscendingId) {
    std::vector<std::u16string> asked;
    const pex::SettingsDescriptions descriptions =
        Real(3)->GetSupportedSettingsDescriptions([&](const zul::string16_t& name) {
            asked.push_back(meta_test::Text(name));
            return zul::string16_t(u"d");
        });
    ASSERT_EQ(asked.size(), 19u);
    EXPECT_EQ(asked.front(), u"BitlockerProtection");
    EXPECT_EQ(asked.back(), u"PexServerBinding");
    ASSERT_EQ(descriptions.size(), 19u);
    // Starting at zero with a strict comparison also rules out an id of zero and two equal ids in
    // a row.
    std::uint32_t previous = 0;
    for (const auto& [id, text] : descriptions) {
        EXPECT_GT(id, previous);
        previous = id;
    }
    EXPECT_EQ(descriptions.begin()->first, 0x0c7176d5u);
}

TEST_F(SupportedSettingsLists, TheDescriptionOfAKindIsWhatTheCallableMadeOfItsName) {
    // Returning the name unchanged makes the callable's input visible in the result, which ties
    // each name to its id; 0x1d3e35bd is the first kind in the list of type 0.
    const pex::SettingsDescriptions descriptions =
        Real(0)->GetSupportedSettingsDescriptions([](const zul::string16_t& name) { return name; });
    ASSERT_EQ(descriptions.size(), 11u);
    EXPECT_EQ(meta_test::Text(descriptions.at(0x1d3e35bd)), u"Miscellaneous");
    EXPECT_EQ(meta_test::Text(descriptions.at(0x852d0287)), u"Exclusions");
    EXPECT_EQ(meta_test::Text(descriptions.at(0x53f7ade7)), u"PreventionTask");
}

TEST_F(SupportedSettingsLists, AnEmptyCallableFailsAndNothingIsReturned) {
    // Calling an empty std::function throws std::bad_function_call, and the test expects that
    // exception to reach the caller unchanged.
    EXPECT_THROW(Real(0)->GetSupportedSettingsDescriptions(pex::SettingsDescriptionProvider()), std::bad_function_call);
}


// A converter's profile list that fails on its first call and gives one profile afterwards.
int g_flakyCalls = 0;
// The table takes a plain function, which cannot carry state, so the number of calls is kept in a
// global. The first call sees 0, leaves 1 and throws; the second sees 1, leaves 2 and returns the
// profile.
std::vector<pex::DependentProfile> FlakyProfiles() {
    if (g_flakyCalls++ == 0) throw std::bad_alloc();
    return {pex::DependentProfile(zul::string8_t("A_profile_name_longer_than_inline"), zul::string8_t("flaky"), true)};
}

// The converters' table whose first Policy kind lists the flaky profiles, which fail once.
pex::SettingsDispatchTable FlakyPolicyTable() {
    // Works on a copy, so the converters' own table keeps its real profile lists. The array is
    // indexed by table row, not by position in the chain, which is why the chain's first row
    // number is looked up.
    pex::SettingsDispatchTable table = pex::ConverterDispatchTable();
    table.dependentProfiles[pex::RowsOfChain(pex::SettingsChain::Policy).rows[0]] = &FlakyProfiles;
    // Without this reset a second test in the same process would start with a count above zero,
    // and the expected first failure would not happen.
    g_flakyCalls = 0;
    return table;
}

TEST_F(SupportedSettingsLists, EveryListIsTheCallersOwnCopyOfTheConvertersProfiles) {
    zul::types::vector_t<pex::SupportedSettingsEntry> first = Real(1)->GetSupportedSettings();
    const pex::SupportedSettingsEntry* fim = Find(first, 0x4b741d57u);
    ASSERT_NE(fim, nullptr);
    ASSERT_FALSE(first[0].dependentProfiles.empty());
    // The name has to be copied before the entry is overwritten, as it is the expected value for
    // the second list.
    const std::string name = S(first[0].dependentProfiles[0].name);
    first[0].dependentProfiles[0].name = zul::string8_t("changed by the caller");
    first[0].dependentProfiles[0].available = true;

    const zul::types::vector_t<pex::SupportedSettingsEntry> second = Real(1)->GetSupportedSettings();
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(S(second[0].dependentProfiles[0].name), name);
    EXPECT_FALSE(second[0].dependentProfiles[0].available);
    // Starts at 1 because entry 0 of the first list was changed above and was checked on its own.
    // The sizes are asserted before the inner loop, so no index can run past the shorter list.
    for (std::size_t i = 1; i < second.size(); ++i) {
        ASSERT_EQ(second[i].dependentProfiles.size(), first[i].dependentProfiles.size()) << i;
        for (std::size_t p = 0; p < second[i].dependentProfiles.size(); ++p) {
            EXPECT_EQ(S(second[i].dependentProfiles[p].name), S(first[i].dependentProfiles[p].name));
            EXPECT_EQ(S(second[i].dependentProfiles[p].type), S(first[i].dependentProfiles[p].type));
            EXPECT_EQ(second[i].dependentProfiles[p].required, first[i].dependentProfiles[p].required);
        }
    }
}

// A failure must not be remembered as a result. The first build raises the count to 1 and throws,
// the second raises it to 2 and succeeds, and the third leaves it at 2 because the profiles are
// kept.
TEST_F(SupportedSettingsLists, AConverterListThatFailsIsAskedAgainNextTime) {
    const pex::SettingsDispatchTable table = FlakyPolicyTable();
    EXPECT_THROW(pex::BuildSupportedSettings(pex::SettingsChain::Policy, table), std::bad_alloc);
    const zul::types::vector_t<pex::SupportedSettingsEntry> list =
        pex::BuildSupportedSettings(pex::SettingsChain::Policy, table);
    ASSERT_EQ(list[0].dependentProfiles.size(), 1u);
    EXPECT_EQ(S(list[0].dependentProfiles[0].name), "A_profile_name_longer_than_inline");
    EXPECT_EQ(S(list[0].dependentProfiles[0].type), "flaky");
    EXPECT_TRUE(list[0].dependentProfiles[0].required);
    // Asked once more after the failure, and then kept.
    pex::BuildSupportedSettings(pex::SettingsChain::Policy, table);
    EXPECT_EQ(g_flakyCalls, 2);
}

TEST_F(SupportedSettingsLists, TheKeptProfilesAreTheListsKindsAndTheirProfilesEachNameOnce) {
    // Type 7 is left out because nothing serves it and its list throws.
    for (std::uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(type);
        const zul::types::vector_t<pex::SupportedSettingsEntry> list = Real(type)->GetSupportedSettings();
        const std::shared_ptr<const pex::KeptSupportedProfiles> kept = Real(type)->GetKeptSupportedProfiles();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(Real(type)->GetKeptSupportedProfiles(), kept) << "built once and shared";
        ASSERT_EQ(kept->kinds.size(), list.size());
        // The set a request's store admits when it is built from the list.
        std::map<std::string, const pex::DependentProfile*> firstListing;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(kept->kinds[i].id, list[i].id) << i;
            ASSERT_EQ(kept->kinds[i].profiles.size(), list[i].dependentProfiles.size()) << i;
            for (std::size_t p = 0; p < list[i].dependentProfiles.size(); ++p) {
                const pex::DependentProfile& listed = list[i].dependentProfiles[p];
                EXPECT_EQ(kept->kinds[i].profiles[p].name, S(listed.name));
                EXPECT_EQ(kept->kinds[i].profiles[p].type, S(listed.type));
                EXPECT_EQ(kept->kinds[i].profiles[p].required, listed.required);
                // The first listing of a name wins: try_emplace leaves an existing entry alone, so
                // type and required flag are expected from the earliest kind that lists the
                // profile.
                firstListing.try_emplace(S(listed.name), &listed);
            }
        }
        ASSERT_EQ(kept->set->Size(), firstListing.size());
        // The map iterates in ascending name order, so walking the set by index beside it checks
        // order, content and the absence of repeats together. The sizes were asserted equal just
        // before, which keeps the index in range.
        std::size_t i = 0;
        for (const auto& [name, listed] : firstListing) {
            const pex::KeptProfile& inSet = kept->set->ByName()[i++];
            EXPECT_EQ(inSet.name, name);
            EXPECT_EQ(inSet.type, S(listed->type)) << name;
            EXPECT_EQ(inSet.required, listed->required) << name;
            // Compares addresses: a lookup must give the set's own element, not a copy.
            EXPECT_EQ(kept->set->Find(name), &inSet);
        }
        EXPECT_EQ(kept->set->Find(""), nullptr);
        if (!firstListing.empty()) {
            const std::string name = firstListing.begin()->first;
            // Near misses on both sides, one character more and one fewer, show that a lookup
            // needs the whole name and not just a common beginning.
            EXPECT_EQ(kept->set->Find(name + "x"), nullptr);
            EXPECT_EQ(kept->set->Find(name.substr(0, name.size() - 1)), nullptr);
        }
    }
}

TEST_F(SupportedSettingsLists, TheKeptProfilesFollowTheTableTheyAreAskedFor) {
    pex::SettingsDispatchTable table = FlakyPolicyTable();
    const pex::ChainRows rows = pex::RowsOfChain(pex::SettingsChain::Policy);
    EXPECT_THROW(pex::KeptSupportedProfilesOf(pex::SettingsChain::Policy, table), std::bad_alloc);
    const std::shared_ptr<const pex::KeptSupportedProfiles> kept =
        pex::KeptSupportedProfilesOf(pex::SettingsChain::Policy, table);
    ASSERT_EQ(kept->kinds[0].profiles.size(), 1u);
    EXPECT_EQ(kept->kinds[0].profiles[0].name, "A_profile_name_longer_than_inline");
    ASSERT_NE(kept->set->Find("A_profile_name_longer_than_inline"), nullptr);
    EXPECT_EQ(kept->set->Find("A_profile_name_longer_than_inline")->type, "flaky");

    // The same table with another profile list in a row is not answered from what was built.
    table.dependentProfiles[rows.rows[0]] = pex::ConverterDispatchTable().dependentProfiles[rows.rows[0]];
    const std::shared_ptr<const pex::KeptSupportedProfiles> again =
        pex::KeptSupportedProfilesOf(pex::SettingsChain::Policy, table);
    EXPECT_EQ(again->set->Find("A_profile_name_longer_than_inline"), nullptr);
    EXPECT_EQ(again->kinds[0].profiles.size(), Real(1)->GetKeptSupportedProfiles()->kinds[0].profiles.size());
}

}  // namespace
}  // namespace manager_test
