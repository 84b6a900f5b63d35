// An apply input with more than one fault names the first: at each object its own unknown keys,
// then the keys it lacks, and only then its members (their own faults and values their fields
// cannot hold), in the order of their keys.
#include <string>
#include <vector>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::ReadFile;

TEST_F(CompatHostTest, AnInputWithSeveralFaultsNamesTheFirst) {
    const Json::Value settings = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(settings.isObject());
    // The first two groups (by key) that hold members of their own.
    std::vector<std::string> groups;
    for (const std::string& key : settings.getMemberNames())
        if (settings[key].isObject() && !settings[key].empty() && groups.size() < 2) groups.push_back(key);
    ASSERT_EQ(groups.size(), 2u);
    const std::string firstMember = settings[groups[0]].getMemberNames().front();
    const std::string secondMember = settings[groups[1]].getMemberNames().front();

    Json::Value twoNested = settings;
    twoNested[groups[1]].removeMember(secondMember);
    twoNested[groups[0]].removeMember(firstMember);
    Json::Value nestedAndTop = settings;
    nestedAndTop[groups[0]]["unknownMember"] = 1;
    nestedAndTop.removeMember(groups[1]);
    Json::Value unknownAndMissing = settings;
    unknownAndMissing.removeMember(groups[0]);
    unknownAndMissing["zzzUnknown"] = 1;
    Json::Value laterUnknownEarlierMissing = settings;
    laterUnknownEarlierMissing[groups[1]]["unknownMember"] = 1;
    laterUnknownEarlierMissing[groups[0]].removeMember(firstMember);
    // A value its field cannot hold is a fault of its member, named in the order of the keys.
    Json::Value earlierBadValueLaterMissing = settings;
    earlierBadValueLaterMissing[groups[0]][firstMember] = 5;
    earlierBadValueLaterMissing[groups[1]].removeMember(secondMember);
    std::string pair;  // the first group (by key) with two members
    for (const std::string& key : settings.getMemberNames())
        if (pair.empty() && settings[key].isObject() && settings[key].size() >= 2) pair = key;
    ASSERT_FALSE(pair.empty());
    const std::vector<std::string> pairMembers = settings[pair].getMemberNames();
    Json::Value badValueBesideMissing = settings;
    badValueBesideMissing[pair][pairMembers.front()] = 5;
    badValueBesideMissing[pair].removeMember(pairMembers.back());

    struct Case {
        const char* name;
        Json::Value input;
        std::string expected;
    };
    const Case cases[] = {
        {"two groups each lacking a member", twoNested, "\"" + groups[0] + "." + firstMember + "\" is missing"},
        {"a group's fault and a group left out", nestedAndTop, "\"" + groups[1] + "\" is missing"},
        {"an unknown key and a missing one", unknownAndMissing, "\"zzzUnknown\" is not a field of"},
        {"faults in two groups", laterUnknownEarlierMissing, "\"" + groups[0] + "." + firstMember + "\" is missing"},
        {"a bad value before a later group's missing member", earlierBadValueLaterMissing,
         "\"" + groups[0] + "." + firstMember + "\" must be a JSON object, not a number"},
        {"a missing member beside a bad value", badValueBesideMissing,
         "\"" + pair + "." + pairMembers.back() + "\" is missing"},
    };
    const std::string before = ReadFile(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(ApplySettings("Local", "Miscellaneous", JsonText(c.input)), before, {c.expected});
    }
}

}  // namespace
