// The task manager finds profiles by name through an index: after every way the tree can
// change, each lookup answers what a walk of the tree finds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/tessel/records.h"
#include "host/profile_store/profile_store.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tessel/tessel_text.h"

namespace {

using namespace tessel;
using host::TesselTaskManager;

class TaskManagerIndexTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    TesselTaskManager tm{root};
    tessel::cTaskManager& api = tm;
    std::uint32_t nextOrigin = 1;

    // Every profile carries an origin of its own, so that two profiles of one name tell apart.
    void Add(const char* name, const char* parent = nullptr) {
        cTmProfileTree* added = tm.AddProfile(name, "t", parent);
        ASSERT_NE(added, nullptr) << name;
        added->m_profile.m_base.m_origin = nextOrigin++;
    }

    void SetUp() override {
        Add("Product");
        Add("Scan", "Product");
        Add("Update", "Product");
        Add("Deep", "Scan");
        Add("Twin", "Deep");  // found after the top-level one below, which the walk meets first
        Add("Twin");
        Add("Only_Deep", "Deep");
        Add("Caf\xc3\xa9", "Update");
    }

    // What the walk finds for the name: a copy of the tree read through the manager (which
    // leaves its index as it is), searched as cTmProfileTree does.
    std::string Walked(const char* name) {
        cTmProfileTree tree;
        EXPECT_EQ(api.GetProfileInfo(nullptr, tree.object()), errOK);
        const cTmProfileTree* found = tree.FindProfile(name, 0);
        return found ? Describe(found->m_profile) : "not found";
    }

    std::string Looked(const char* name) {
        cTmProfile profile;
        const tERROR rc = api.GetProfileInfo(name, profile.object());
        if (rc == errNOT_FOUND) return "not found";
        if (rc != errOK) return "error " + std::to_string(rc);
        return Describe(profile);
    }

    static std::string Describe(const cTmProfile& profile) {
        return host::tessel_text::ToUtf8(profile.m_base.m_name) + "#" + std::to_string(profile.m_base.m_origin);
    }

    // Every name the tree has had or may get, spelled as stored, in other cases, and missing.
    void ExpectLookupsAsTheWalk(const char* step) {
        static const char* const kNames[] = {
            "Product", "product", "PRODUCT", "Scan",      "Update",       "Deep",       "deep",
            "Twin",    "twin",    "Only_Deep", "Caf\xc3\xa9", "CAF\xc3\xa9", "Fresh",     "fresh",
            "Renamed", "Retree",  "Loaded",    "Loaded_Child", "Missing", "Scan ", "Sca"};
        for (const char* name : kNames) EXPECT_EQ(Looked(name), Walked(name)) << step << ": " << name;
    }
};

TEST_F(TaskManagerIndexTest, EveryChangeOfTheTreeKeepsLookupsAsTheWalk) {
    ExpectLookupsAsTheWalk("built");
    EXPECT_EQ(Looked("twin"), "Twin#6");  // the top-level one, as the walk meets it first

    // Creation at the top level, and a creation refused for a name in another case.
    cTmProfile fresh;
    fresh.m_base.m_name.assign("Fresh", cCP_ANSI);
    fresh.m_base.m_origin = 100;
    ASSERT_EQ(api.CreateProfile(nullptr, fresh.object(), 0, 0), errOK);
    cTmProfile clash;
    clash.m_base.m_name.assign("only_deep", cCP_ANSI);
    EXPECT_EQ(api.CreateProfile(nullptr, clash.object(), 0, 0), errALREADY_REGISTERED);
    ExpectLookupsAsTheWalk("created");
    EXPECT_EQ(Looked("FRESH"), "Fresh#100");

    // A profile record that renames the profile, and a tree record that renames another.
    cTmProfile renamed;
    ASSERT_EQ(api.GetProfileInfo("Update", renamed.object()), errOK);
    renamed.m_base.m_name.assign("Renamed", cCP_ANSI);
    ASSERT_EQ(api.SetProfileInfo("Update", renamed.object(), 0, 0), errOK);
    cTmProfileTree retree;
    ASSERT_EQ(api.GetProfileInfo("Fresh", retree.object()), errOK);
    retree.m_profile.m_base.m_name.assign("Retree", cCP_ANSI);
    ASSERT_EQ(api.SetProfileInfo("Fresh", retree.object(), 0, 0), errOK);
    ExpectLookupsAsTheWalk("renamed");
    EXPECT_EQ(Looked("Update"), "not found");
    EXPECT_EQ(Looked("Renamed"), "Renamed#3");
    EXPECT_EQ(Looked("Caf\xc3\xa9"), "Caf\xc3\xa9#8");  // the renamed profile's child stays

    // Policies live beside the tree and change no lookup of it.
    cTmRecordNode policy;
    policy.m_name.assign("Twin", cCP_ANSI);
    ASSERT_EQ(api.SetProfileInfo(nullptr, policy.object(), 0, 0), errOK);
    ExpectLookupsAsTheWalk("policy");

    // Deletion goes depth first, so of two of a name it takes the deeper one here, and a lookup
    // still finds the other; deleting a parent takes its subtree.
    ASSERT_EQ(api.DeleteProfile("Twin", 0), errOK);
    ExpectLookupsAsTheWalk("one twin deleted");
    EXPECT_EQ(Looked("Twin"), "Twin#6");
    tm.AddTask(7, "Deep");
    ASSERT_EQ(api.DeleteProfile2("Deep", 0), errOK);
    ExpectLookupsAsTheWalk("subtree deleted");
    EXPECT_EQ(Looked("Only_Deep"), "not found");
    ASSERT_EQ(api.DeleteProfile("twin", 0), errOK);
    ExpectLookupsAsTheWalk("other twin deleted");
    EXPECT_EQ(Looked("Twin"), "not found");

    // A change made through the tree the manager hands out.
    tm.Find("Scan")->m_profile.m_base.m_name.assign("Deep", cCP_ANSI);
    ExpectLookupsAsTheWalk("renamed through Find");
    EXPECT_EQ(Looked("Scan"), "not found");
    cTmProfileTree* added = tm.Root().AddChild();
    ASSERT_NE(added, nullptr);
    added->m_profile.m_base.m_name.assign("Twin", cCP_ANSI);
    ExpectLookupsAsTheWalk("added through Root");
    Add("Only_Deep", "Deep");
    ExpectLookupsAsTheWalk("added under a renamed parent");

    // A store load replaces the whole tree.
    host::TesselRoot otherRoot;
    std::string text;
    {
        host::ScopedGRoot otherBind(&otherRoot);
        TesselTaskManager other(otherRoot);
        ASSERT_NE(other.AddProfile("Loaded", "t"), nullptr);
        ASSERT_NE(other.AddProfile("Loaded_Child", "t", "Loaded"), nullptr);
        ASSERT_NE(other.AddProfile("product", "t", "Loaded"), nullptr);
        text = host::profile_store::ProfileStore().Format(other);
    }
    host::profile_store::ProfileStore().LoadText(text, tm);
    ExpectLookupsAsTheWalk("loaded");
    EXPECT_NE(Looked("Loaded_Child"), "not found");
    EXPECT_EQ(Looked("Product").substr(0, 8), "product#");  // the loaded tree's own, nested one
    EXPECT_EQ(Looked("Fresh"), "not found");
}

// Lookups from several threads while one thread creates and deletes profiles (run under TSan).
TEST_F(TaskManagerIndexTest, LookupsRaceCreationAndDeletion) {
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([this] {
            for (int i = 0; i < 300; ++i) {
                cTmProfile profile;
                EXPECT_EQ(api.GetProfileInfo("Scan", profile.object()), errOK);
                const tERROR rc = api.GetProfileInfo("Racer", profile.object());
                EXPECT_TRUE(rc == errOK || rc == errNOT_FOUND) << rc;
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        cTmProfile racer;
        racer.m_base.m_name.assign("Racer", cCP_ANSI);
        EXPECT_EQ(api.CreateProfile(nullptr, racer.object(), 0, 0), errOK);
        EXPECT_EQ(api.DeleteProfile("Racer", 0), errOK);
    }
    for (std::thread& reader : readers) reader.join();
    ExpectLookupsAsTheWalk("raced");
}

}  // namespace
