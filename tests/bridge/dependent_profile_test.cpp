// The dependent-profile record and the support rule built on it.
#include "bridge/dependent_profile.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using pex_settings_compatibility::DependentProfile;
using pex_settings_compatibility::DependentProfileNameLess;
using pex_settings_compatibility::IsSupported;

// The constructor takes no availability argument and starts the flag at false, so it is assigned
// afterwards.
DependentProfile Make(const char* name, const char* type, bool required, bool available) {
    DependentProfile p(zul::string8_t(name), zul::string8_t(type), required);
    p.available = available;
    return p;
}

std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

TEST(DependentProfile, ConstructionTakesTheStringsAndStartsUnavailable) {
    // The text has to outgrow the inline buffer. A heap-held string can hand its pointer over on a
    // move, while inline characters live inside the object and would turn up at a new address.
    zul::string8_t name("A profile name longer than the inline buffer");
    const char* heapText = name.data();
    DependentProfile p(std::move(name), zul::string8_t("wm"), true);
    EXPECT_EQ(Str(p.name), "A profile name longer than the inline buffer");
    EXPECT_EQ(p.name.data(), heapText);  // the heap buffer is taken over, not copied
    EXPECT_EQ(Str(p.type), "wm");
    EXPECT_TRUE(p.required);
    EXPECT_FALSE(p.available);

    p.available = true;
    // A copy must own its text: equal contents at different addresses show that the two records
    // share no buffer.
    const DependentProfile copy(p);
    EXPECT_EQ(Str(copy.name), Str(p.name));
    EXPECT_TRUE(copy.available);
    EXPECT_NE(copy.name.data(), p.name.data());
}

TEST(DependentProfile, NamesMatchByteForByte) {
    const DependentProfile hips = Make("Hips", "hips", true, false);
    EXPECT_TRUE(hips.Matches(zul::string8_t("Hips")));
    EXPECT_FALSE(hips.Matches(zul::string8_t("hips")));
    // The stored name is a prefix of this one, so the lengths have to take part in the comparison.
    EXPECT_FALSE(hips.Matches(zul::string8_t("Hips2")));
    EXPECT_FALSE(hips.Matches(zul::string8_t("")));
}

// When required profiles are present, they must be available without exception and the optional
// ones have no say. With optional ones alone, a single available profile is enough. An empty list
// counts as unsupported.
TEST(DependentProfile, SupportRule) {
    struct Case {
        const char* what;
        std::vector<DependentProfile> profiles;
        bool supported;
    };
    const std::vector<Case> cases = {
        {"required available, optional missing",
         {Make("Edr", "edr", true, true), Make("EdrCalivar", "edr_calivar", false, false)},
         true},
        {"required missing, optional available",
         {Make("Edr", "edr", true, false), Make("EdrCalivar", "edr_calivar", false, true)},
         false},
        {"one of two required missing",
         {Make("A", "a", true, true), Make("B", "b", true, false)},
         false},
        {"only optional, one available",
         {Make("Fw1", "fw", false, false), Make("Fw2", "fw", false, true), Make("Fw3", "fw", false, false)},
         true},
        {"only optional, none available",
         {Make("Fw1", "fw", false, false), Make("Fw2", "fw", false, false), Make("Fw3", "fw", false, false)},
         false},
        {"empty list", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSupported(c.profiles), c.supported) << c.what;
}

TEST(DependentProfile, SetsOrderByNameAndKeepTheFirstOfEachName) {
    std::set<DependentProfile, DependentProfileNameLess> set;
    set.insert(Make("Web", "wm", true, false));
    set.insert(Make("Web_Monitoring", "wm", false, false));
    set.insert(Make("Product", "Product", false, false));
    // Type and flags differ but the name does not, and the comparator orders by name alone, so the
    // set treats this record as a duplicate.
    const bool inserted = set.insert(Make("Web", "other", false, true)).second;
    EXPECT_FALSE(inserted);
    std::vector<std::string> names;
    for (const auto& p : set) names.push_back(Str(p.name));
    EXPECT_EQ(names, (std::vector<std::string>{"Product", "Web", "Web_Monitoring"}));
    EXPECT_EQ(Str(set.begin()->type), "Product");
    // The type is still wm from the first insert, not other, so the rejected record replaced
    // nothing.
    EXPECT_EQ(Str(std::next(set.begin())->type), "wm");
}

}  // namespace
