#pragma once
// A fresh directory that stands for the root of every Windows path (drive letters included) for
// the duration of one test: "C:\x" then means <directory>/x. Removed again afterwards, together
// with any injected failure of the file-attribute query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/file_attributes.h"
#include "portable_env.h"

namespace test_support {

class TempWindowsRoot : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = MakeTempDirectory("compat_root_");
        ASSERT_FALSE(m_root.empty());
        SetEnv(platform::kWindowsRootVariable, m_root.c_str());
    }
    void TearDown() override {
        UnsetEnv(platform::kWindowsRootVariable);
        platform::file_attributes_control::FailWith(0);
        RemoveTree(m_root);
    }

    std::string m_root;
};

}  // namespace test_support
