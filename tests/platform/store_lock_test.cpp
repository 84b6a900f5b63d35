#include "platform/store_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "../support/portable_env.h"

namespace {

namespace fs = std::filesystem;
namespace sl = platform::store_lock;
using platform::store_file::Failure;

class PlatformStoreLock : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = test_support::MakeTempDirectory("compat_store_lock_");
        ASSERT_FALSE(m_dir.empty());
        m_store = m_dir + "/st.json";
        m_lockFile = m_store + ".lock";
        std::ofstream(m_store) << "{}";
    }
    void TearDown() override { test_support::RemoveTree(m_dir); }

    sl::Status Take(sl::Mode mode, sl::Lock& lock, const std::function<void()>& beforeWaiting = {}) {
        Failure failure;
        const sl::Status status = sl::Take(m_lockFile, m_store, mode, beforeWaiting, lock, failure);
        EXPECT_EQ(status, sl::Status::kLocked) << failure.step << " " << failure.path << ": " << failure.reason;
        return status;
    }

    std::string m_dir;
    std::string m_store;
    std::string m_lockFile;
};

// Readers share the lock; a writer holds it alone. The second take's wait lets the first go, so
// a wait shows without blocking the test.
TEST_F(PlatformStoreLock, ReadersShareTheLockAndAWriterHoldsItAlone) {
    const struct {
        sl::Mode held;
        sl::Mode wanted;
        bool waits;
    } cases[] = {
        {sl::Mode::kShared, sl::Mode::kShared, false},
        {sl::Mode::kShared, sl::Mode::kExclusive, true},
        {sl::Mode::kExclusive, sl::Mode::kShared, true},
        {sl::Mode::kExclusive, sl::Mode::kExclusive, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.held)) + " then " + std::to_string(static_cast<int>(c.wanted)));
        sl::Lock first, second;
        ASSERT_EQ(Take(c.held, first), sl::Status::kLocked);
        int waits = 0;
        ASSERT_EQ(Take(c.wanted, second,
                       [&] {
                           ++waits;
                           first.Release();
                       }),
                  sl::Status::kLocked);
        EXPECT_EQ(waits, c.waits ? 1 : 0);
        EXPECT_TRUE(second.Held());
    }
}

TEST_F(PlatformStoreLock, AWriterWaitsUntilTheHolderLetsGo) {
    sl::Lock held;
    ASSERT_EQ(Take(sl::Mode::kExclusive, held), sl::Status::kLocked);
    std::promise<void> waiting;
    std::atomic<bool> taken{false};
    sl::Status status = sl::Status::kFailed;
    std::thread writer([&] {
        sl::Lock lock;
        Failure failure;
        status = sl::Take(m_lockFile, m_store, sl::Mode::kExclusive, [&] { waiting.set_value(); }, lock, failure);
        taken = true;
    });
    waiting.get_future().wait();
    // Held here: the writer cannot have the lock yet.
    EXPECT_FALSE(taken);
    held.Release();
    writer.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(status, sl::Status::kLocked);
}

// Releasing, moving and destroying a lock let it go; the lock file stays for the next run.
TEST_F(PlatformStoreLock, ALockGoesWithItsObjectAndTheLockFileStays) {
    sl::Lock moved;
    {
        sl::Lock lock;
        ASSERT_EQ(Take(sl::Mode::kExclusive, lock), sl::Status::kLocked);
        moved = std::move(lock);
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(moved.Held());
    }
    const auto mustNotWait = [] { ADD_FAILURE() << "the lock was still held"; };
    sl::Lock again;
    moved = sl::Lock();
    ASSERT_EQ(Take(sl::Mode::kExclusive, again, mustNotWait), sl::Status::kLocked);
    {
        sl::Lock scoped;
        again.Release();
        ASSERT_EQ(Take(sl::Mode::kExclusive, scoped, mustNotWait), sl::Status::kLocked);
    }
    // Taking a lock again on the same object lets the one it held go first.
    ASSERT_EQ(Take(sl::Mode::kExclusive, again, mustNotWait), sl::Status::kLocked);
    ASSERT_EQ(Take(sl::Mode::kExclusive, again, mustNotWait), sl::Status::kLocked);
    again.Release();
    EXPECT_TRUE(fs::is_regular_file(m_lockFile));
    EXPECT_EQ(fs::file_size(m_lockFile), 0u);
}

#if !defined(_WIN32)
// Whoever may read the store may lock it, and nobody else: the lock file is made with the
// store's read and write bits (0600 without a store), as the process's umask lets them be.
TEST_F(PlatformStoreLock, TheLockFileIsMadeWithTheStoresReadAndWriteBits) {
    // The process's umask, as a new file shows it (made for 0666).
    const std::string probe = m_dir + "/probe";
    std::ofstream(probe) << "";
    const unsigned umaskBits = ~static_cast<unsigned>(fs::status(probe).permissions()) & 0666u;
    const struct {
        const char* name;
        int storeMode;  // -1: no store
        unsigned expected;
    } cases[] = {
        {"owner only", 0600, 0600},
        {"group may read", 0640, 0640},
        {"executable bits are not copied", 0755, 0644},
        {"no store yet", -1, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_lockFile);
        fs::remove(m_store);
        if (c.storeMode >= 0) {
            std::ofstream(m_store) << "{}";
            fs::permissions(m_store, static_cast<fs::perms>(c.storeMode), fs::perm_options::replace);
        }
        sl::Lock lock;
        ASSERT_EQ(Take(sl::Mode::kShared, lock), sl::Status::kLocked);
        EXPECT_EQ(static_cast<unsigned>(fs::status(m_lockFile).permissions()) & 07777u, c.expected & ~umaskBits);
    }
}
#endif

TEST_F(PlatformStoreLock, ALockFileThatCannotBeMadeOrUsedIsNamed) {
    const struct {
        const char* name;
        std::string lockFile;
        sl::Status expected;
        const char* step;
    } cases[] = {
        {"in a directory that does not exist", m_dir + "/absent/st.json.lock", sl::Status::kNoLockFile,
         "cannot create"},
#if !defined(_WIN32)
        // A directory where nobody, not even the superuser, makes a file.
        {"in a directory nobody may write", "/proc/self/st.json.lock", sl::Status::kNoLockFile, "cannot create"},
#endif
        // Refused when it is opened (Windows) or once it is open (Linux).
        {"a directory", m_dir + "/dir.lock", sl::Status::kFailed, nullptr},
    };
    ASSERT_TRUE(test_support::MakeDirectory(m_dir + "/dir.lock"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (sl::Mode mode : {sl::Mode::kShared, sl::Mode::kExclusive}) {
            sl::Lock lock;
            Failure failure;
            EXPECT_EQ(sl::Take(c.lockFile, m_store, mode, {}, lock, failure), c.expected);
            EXPECT_FALSE(lock.Held());
            if (c.step) {
                EXPECT_EQ(failure.step, c.step);
            }
            EXPECT_EQ(failure.path, c.lockFile);
            EXPECT_FALSE(failure.reason.empty());
        }
    }
}

}  // namespace
