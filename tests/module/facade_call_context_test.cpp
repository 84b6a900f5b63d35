// The profile set of one settings call: every entry's profiles, each name once, the first entry
// that lists a name giving its record; taken from a list the call no longer needs, the same set.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "module/facade_call_context.h"

namespace {

using namespace pex_settings_compatibility;

// Has no more than an id and its profiles, so the collecting has to work on entry types other than
// SupportedSettingsEntry.
struct Entry {
    std::uint32_t id;
    zul::types::vector_t<DependentProfile> dependentProfiles;
};

// name, type, required
using Row = std::tuple<const char*, const char*, bool>;

// Makes one entry per inner list, numbered from 1, and keeps an empty list as an entry without
// profiles.
zul::types::vector_t<Entry> Entries(const std::vector<std::vector<Row>>& lists) {
    zul::types::vector_t<Entry> entries;
    std::uint32_t id = 1;
    for (const auto& rows : lists) {
        Entry entry{id++, {}};
        for (const auto& [name, type, required] : rows)
            entry.dependentProfiles.push_back(DependentProfile(zul::string8_t(name), zul::string8_t(type), required));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// name, type, required of each admitted record, in the set's order.
using Held = std::tuple<std::string, std::string, bool>;

// Also checks that the key a record is stored under matches the record. The rows keep the set's
// own order, so comparing them with the expected ones tests the ordering too.
std::vector<Held> Flatten(const AllowedProfiles& profiles) {
    std::vector<Held> rows;
    for (const auto& [key, profile] : profiles) {
        EXPECT_TRUE(profile.Matches(key));
        rows.emplace_back(profile.name.c_str(), profile.type.c_str(), profile.required);
    }
    return rows;
}

struct Case {
    const char* what;
    std::vector<std::vector<Row>> lists;
    std::vector<Held> expected;  // by name, bytewise
};

TEST(FacadeCallContext, TheProfileSetIsTheSameCopiedOrTakenOver) {
    // Expected rows are in byte order: "Ab" comes before "ab" because 'A' (0x41) is below 'a'
    // (0x61), and "ab" comes before "abc" as its prefix. For a repeated name, type and required
    // both come from the first entry.
    const std::vector<Case> cases = {
        {"no entry", {}, {}},
        {"an entry without profiles", {{}}, {}},
        {"one entry, ordered by name",
         {{Row{"b", "tb", true}, Row{"a", "ta", false}}},
         {Held{"a", "ta", false}, Held{"b", "tb", true}}},
        {"a shared name keeps the first entry's record",
         {{Row{"Shared", "first", true}}, {Row{"Other", "o", false}, Row{"Shared", "second", false}}},
         {Held{"Other", "o", false}, Held{"Shared", "first", true}}},
        {"names that differ in case or length are apart",
         {{Row{"ab", "1", true}, Row{"Ab", "2", true}}, {Row{"abc", "3", false}, Row{"ab", "4", false}}},
         {Held{"Ab", "2", true}, Held{"ab", "1", true}, Held{"abc", "3", false}}},
        {"a name long enough to live on the heap",
         {{Row{"AVeryLongProfileNameBeyondTheShortBuffer", "t", true}},
          {Row{"AVeryLongProfileNameBeyondTheShortBuffer", "again", false}}},
         {Held{"AVeryLongProfileNameBeyondTheShortBuffer", "t", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Being const, this list can only be copied from.
        const zul::types::vector_t<Entry> kept = Entries(c.lists);
        EXPECT_EQ(Flatten(CollectDependentProfiles(kept)), c.expected);
        // Built afresh from the same rows, because the call may move the records out of it.
        zul::types::vector_t<Entry> spent = Entries(c.lists);
        EXPECT_EQ(Flatten(CollectDependentProfiles(std::move(spent))), c.expected);
    }
}

}  // namespace
