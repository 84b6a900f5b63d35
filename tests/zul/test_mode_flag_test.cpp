// A unit whose load sees the test-mode marker: the marker is planted before the unit's flag is
// initialised (initialisers of one unit run in the order they are written) and removed again
// right after, so the other units of this program load without it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/file_attributes.h"

namespace {
std::string PlantMarker() {
    char pattern[] = "/tmp/compat_flag_XXXXXX";
    if (!mkdtemp(pattern)) return {};
    const std::string root = pattern;
    mkdir((root + "/qor_compatibility.test").c_str(), 0755);
    setenv(platform::kWindowsRootVariable, root.c_str(), 1);
    return root;
}
const std::string g_plantedRoot = PlantMarker();
}  // namespace

#include "zul/test_mode.h"

namespace {
const bool g_markerRemoved = [] {
    unsetenv(platform::kWindowsRootVariable);
    if (!g_plantedRoot.empty()) std::system(("rm -rf " + g_plantedRoot).c_str());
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
