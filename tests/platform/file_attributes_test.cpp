/*
 * Checks how Windows paths turn into host paths and how the attribute query answers for files,
 * directories and missing names. The fixture supplies m_root, and the variable named by
 * kWindowsRootVariable ties the mapping to it; tests that unset the variable see paths mapped
 * without a root. A failed query returns INVALID_FILE_ATTRIBUTES and leaves its reason in the last
 * error, which is set to 0 first where a leftover code could pass for the expected one.
 */
#include "platform/file_attributes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../support/temp_windows_root.h"
#include "platform/last_error.h"

namespace {

using FileAttributes = test_support::TempWindowsRoot;

TEST_F(FileAttributes, WindowsPathsMapOntoTheRoot) {
#if defined(_WIN32)
    // The system's own paths: the rest of the path keeps its separators, and without a root a
    // path stands as it is.
    EXPECT_EQ(platform::MapWindowsPath(u"C:\\qor_compatibility.test"), m_root + "\\qor_compatibility.test");
    // The drive letter is dropped, not mapped: D: and C: share the one root, in either letter
    // case.
    EXPECT_EQ(platform::MapWindowsPath(u"d:\\a\\b"), m_root + "\\a\\b");
    EXPECT_EQ(platform::MapWindowsPath(u"\\a"), m_root + "\\a");
    EXPECT_EQ(platform::MapWindowsPath(u"rel\\x"), "rel\\x");
    test_support::UnsetEnv(platform::kWindowsRootVariable);
    EXPECT_EQ(platform::MapWindowsPath(u"C:\\x"), "C:\\x");
#else
    EXPECT_EQ(platform::MapWindowsPath(u"C:\\qor_compatibility.test"), m_root + "/qor_compatibility.test");
    EXPECT_EQ(platform::MapWindowsPath(u"d:\\a\\b"), m_root + "/a/b");
    EXPECT_EQ(platform::MapWindowsPath(u"\\a"), m_root + "/a");
    // A relative path never gets the root in front; only its separators change.
    EXPECT_EQ(platform::MapWindowsPath(u"rel\\x"), "rel/x");
    test_support::UnsetEnv(platform::kWindowsRootVariable);
    EXPECT_EQ(platform::MapWindowsPath(u"C:\\x"), "/x");
#endif
}

TEST_F(FileAttributes, FilesDirectoriesAndMissingPaths) {
    std::ofstream(m_root + "/file.txt") << "x";
    ASSERT_TRUE(test_support::MakeDirectory(m_root + "/dir"));

    const std::uint32_t file = platform::GetFileAttributesW(u"C:\\file.txt");
    EXPECT_NE(file, platform::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(file & platform::FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(platform::GetFileAttributesW(u"C:\\dir") & platform::FILE_ATTRIBUTE_DIRECTORY,
              platform::FILE_ATTRIBUTE_DIRECTORY);

    struct Case {
        const char16_t* path;
        std::uint32_t error;
    };
    const Case cases[] = {
        {u"C:\\missing.txt", 2},       // the directory exists, the file does not
        {u"C:\\nodir\\missing.txt", 3},  // a directory on the way is missing
        {u"C:\\file.txt\\below", 3},     // a file used as a directory
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that a 3 left by one row cannot satisfy the next.
        platform::SetLastError(0);
        EXPECT_EQ(platform::GetFileAttributesW(c.path), platform::INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(platform::GetLastError(), c.error);
    }
}

// Without a test root the query reaches the system's own drive (the root directory on Linux).
TEST_F(FileAttributes, WithoutARootTheDriveItselfAnswers) {
    test_support::UnsetEnv(platform::kWindowsRootVariable);
    const std::uint32_t drive = platform::GetFileAttributesW(u"C:\\");
    // The failure value has the directory bit set too, so it must be ruled out before the bit test
    // below means anything.
    ASSERT_NE(drive, platform::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(drive & platform::FILE_ATTRIBUTE_DIRECTORY, platform::FILE_ATTRIBUTE_DIRECTORY);
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetFileAttributesW(u"C:\\compat_no_such_directory\\file"), platform::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(platform::GetLastError(), 3u);
}

TEST_F(FileAttributes, InjectedFailureWinsOverAnExistingFile) {
    std::ofstream(m_root + "/file.txt") << "x";
    // The file exists, so the failure and its code 5 can only come from the injection. After
    // FailWith(0) the same query reaches the file again.
    platform::file_attributes_control::FailWith(5);
    EXPECT_EQ(platform::GetFileAttributesW(u"C:\\file.txt"), platform::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(platform::GetLastError(), 5u);
    platform::file_attributes_control::FailWith(0);
    EXPECT_NE(platform::GetFileAttributesW(u"C:\\file.txt"), platform::INVALID_FILE_ATTRIBUTES);
}

}  // namespace
