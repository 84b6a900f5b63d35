/*
 * Checks which path comes back for plain names, links, chains of links and loops, using real files
 * in a temporary directory made anew for each test. SetUp makes one real file and a separate
 * directory for links, Link adds the symbolic links, and tests that need them are skipped where
 * the system refuses. On Linux the expected results are exact strings, on Windows the same file
 * under any spelling.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../support/portable_env.h"
#include "platform/store_file.h"

namespace {

namespace fs = std::filesystem;

class PlatformStoreFileLinks : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = test_support::MakeTempDirectory("compat_store_links_");
        // Must stop here on failure: with an empty m_dir the paths below would start at the root
        // of the file system.
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(test_support::MakeDirectory(m_dir + "/data"));
        ASSERT_TRUE(test_support::MakeDirectory(m_dir + "/links"));
        std::ofstream(m_dir + "/data/real.json") << "{}";
    }
    void TearDown() override { test_support::RemoveTree(m_dir); }

    // False where the system lets this user make no symbolic link (Wine, Windows without the right).
    static bool Link(const std::string& target, const std::string& link) {
        // With an error code the call reports a refusal instead of throwing, so the caller can
        // skip the test.
        std::error_code error;
        fs::create_symlink(target, link, error);
        return !error;
    }

    std::string m_dir;
};

TEST_F(PlatformStoreFileLinks, ANameThatIsNoLinkStandsAsGiven) {
    // Neither existence nor an absolute path is required: absent, relative and directory names
    // come back unchanged.
    for (const std::string& path : {m_dir + "/data/real.json", m_dir + "/data/absent.json", m_dir + "/data",
                                    std::string("relative/absent.json")})
        EXPECT_EQ(platform::store_file::ResolveSymbolicLinks(path), path);
}

TEST_F(PlatformStoreFileLinks, ALinkResolvesToTheFileItNames) {
    const std::string real = m_dir + "/data/real.json";
    const struct {
        const char* name;
        std::string link;
        std::string target;    // as the link holds it
        std::string resolved;  // what the resolution gives
        bool names = true;     // whether the link names a file
    } cases[] = {
        {"relative, same directory", m_dir + "/data/same.json", "real.json", m_dir + "/data/real.json"},
        {"relative, another directory", m_dir + "/links/st.json", "../data/real.json",
         m_dir + "/links/../data/real.json"},
        {"absolute", m_dir + "/links/absolute.json", real, real},
        {"a link to a link", m_dir + "/links/chain.json", "st.json", m_dir + "/links/../data/real.json"},
        {"a link that names nothing", m_dir + "/links/dangling.json", "../data/none.json",
         m_dir + "/links/../data/none.json", false},
    };
    // The order of the rows matters: chain.json points at st.json, which an earlier row made. A
    // relative target is joined to the directory of its link and the dots are kept, so
    // ../data/real.json held in links becomes links/../data/real.json.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A skip leaves the whole test, not just this row.
        if (!Link(c.target, c.link)) GTEST_SKIP() << "this system makes no symbolic link for this user";
        const std::string resolved = platform::store_file::ResolveSymbolicLinks(c.link);
#if defined(_WIN32)
        // The system names the file in a form of its own; a link that names nothing stands.
        if (c.names) {
            // Compares the files reached, not the strings. This needs an existing file, so the
            // link that names nothing has its own branch.
            EXPECT_TRUE(fs::equivalent(resolved, c.resolved)) << resolved;
        } else {
            EXPECT_EQ(resolved, c.link);
        }
#else
        EXPECT_EQ(resolved, c.resolved);
#endif
    }
}

TEST_F(PlatformStoreFileLinks, ALoopOfLinksGivesTheNameAsGivenForTheOpenToRefuse) {
    const std::string a = m_dir + "/links/a.json";
    const std::string b = m_dir + "/links/b.json";
    // The targets are relative to the links directory, so a.json leads to b.json and back.
    if (!Link("b.json", a) || !Link("a.json", b)) GTEST_SKIP() << "this system makes no symbolic link for this user";
    // The resolution must end despite the loop and hand back the starting name; the failure then
    // shows up in the read below.
    EXPECT_EQ(platform::store_file::ResolveSymbolicLinks(a), a);
    std::string text;
    platform::store_file::Failure failure;
    EXPECT_EQ(platform::store_file::ReadRegularFile(a, 100, text, failure), platform::store_file::ReadStatus::kFailed);
}

}  // namespace
