// compat-host's --trace: without it only the failure levels are kept (and nothing is printed
// but the result); with it the module's lines up to the level are printed on standard error.
#include <string>
#include <vector>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::Outcome;
using compat_host_test::ReadFile;

// The trace lines' levels on standard error.
std::vector<unsigned> TraceLevels(const Outcome& o) {
    std::vector<unsigned> levels;
    for (const std::string& line : o.ErrorLines())
        if (line.rfind("trace ", 0) == 0) levels.push_back(static_cast<unsigned>(std::stoul(line.substr(6))));
    return levels;
}

TEST_F(CompatHostTest, TraceLinesArePrintedOnlyWhenAskedAndOnlyUpToTheLevel) {
    const Outcome plain = RunOnStore({"get", "--type", "Policy", "--kind", "File_Monitoring"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err, "");

    const Outcome traced = RunOnStore({"get", "--type", "Policy", "--kind", "File_Monitoring", "--trace", "700"});
    ASSERT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_EQ(traced.out, plain.out) << "tracing changes no result";
    const std::vector<unsigned> levels = TraceLevels(traced);
    ASSERT_FALSE(levels.empty()) << traced.err;
    for (unsigned level : levels) EXPECT_LE(level, 700u);
    EXPECT_NE(traced.err.find("GetSettings"), std::string::npos) << traced.err;

    const Outcome failures = RunOnStore({"get", "--type", "Policy", "--kind", "File_Monitoring", "--trace", "500"});
    ASSERT_EQ(failures.exitCode, 0) << failures.err;
    EXPECT_EQ(failures.err, "") << "a request that succeeds traces no failure";
}

TEST_F(CompatHostTest, AFailedRequestWithTraceEndsWithItsFailureLine) {
    const std::string before = ReadFile(store);
    Json::Value settings = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(settings.isObject());
    settings["syslogReports"]["primaryPort"]["ZRPRSS_Val"] = "70000";
    const auto input = dir / "input.json";
    compat_host_test::WriteFile(input, JsonText(settings));
    const Outcome o =
        RunOnStore({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", input.string(), "--trace", "700"});
    EXPECT_EQ(o.exitCode, 1);
    const std::vector<std::string> lines = o.ErrorLines();
    ASSERT_GE(lines.size(), 2u) << o.err;
    EXPECT_EQ(lines.back().rfind("compat-host: apply Miscellaneous (0x1d3e35bd) for Local failed: 0xa07f0001", 0), 0u)
        << lines.back();
    EXPECT_FALSE(TraceLevels(o).empty());
    EXPECT_EQ(ReadFile(store), before);
}

TEST_F(CompatHostTest, ATraceLevelThatIsNoNumberIsRefused) {
    for (const char* level : {"0", "x", "7e2", "-1", "4294967296", "12345678901"}) {
        const Outcome o = RunOnStore({"supported", "--type", "Local", "--trace", level});
        EXPECT_EQ(o.exitCode, 2) << level;
        EXPECT_NE(o.err.find("is not a trace level"), std::string::npos) << level << ": " << o.err;
    }
    const Outcome help = Run({"--help"});
    EXPECT_NE(help.out.find("--trace LEVEL"), std::string::npos);
}

}  // namespace
