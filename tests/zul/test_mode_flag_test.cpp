// A unit whose load sees the test-mode marker: the marker is planted before the unit's flag is
// initialised (initialisers of one unit run in the order they are written) and removed again
// right after, so the other units of this program load without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../support/portable_env.h"
#include "platform/file_attributes.h"

namespace {
std::string PlantMarker() {
    const std::string root = test_support::MakeTempDirectory("compat_flag_");
    if (root.empty()) return {};
    test_support::MakeDirectory(root + "/qor_compatibility.test");
    test_support::SetEnv(platform::kWindowsRootVariable, root.c_str());
    return root;
}
const std::string g_plantedRoot = PlantMarker();
}  // namespace

#include "zul/test_mode.h"

namespace {
const bool g_markerRemoved = [] {
    test_support::UnsetEnv(platform::kWindowsRootVariable);
    if (!g_plantedRoot.empty()) test_support::RemoveTree(g_plantedRoot);
    return true;
}();

TEST(TestModeFlag, MarkerSeenAtLoadTurnsThisUnitsFlagOn) {
    ASSERT_FALSE(g_plantedRoot.empty());
    ASSERT_TRUE(g_markerRemoved);
    EXPECT_TRUE(g_zulTestMode);
    // Removing the marker later changes nothing for this load.
    EXPECT_NE(zul::detail::CheckTestModeMarker(), zul::sOk);
    EXPECT_TRUE(g_zulTestMode);
}

}  // namespace
