#pragma once
// A fresh directory that stands for the root of every Windows path (drive letters included) for
// the duration of one test: "C:\x" then means <directory>/x. Removed again afterwards, together
// with any injected failure of the file-attribute query.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file_attributes.h"

namespace test_support {

class TempWindowsRoot : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/compat_root_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        setenv(platform::kWindowsRootVariable, m_root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv(platform::kWindowsRootVariable);
        platform::file_attributes_control::FailWith(0);
        std::system(("rm -rf " + m_root).c_str());
    }

    std::string m_root;
};

}  // namespace test_support
