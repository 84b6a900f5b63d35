// compat-host's --trace: without it only the failure levels are kept (and nothing is printed
// but the result); with it the module's lines up to the level are printed on standard error, and
// every structure the module dumps into them is JSON, its secrets hidden.
#include <json/reader.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::Outcome;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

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

// Where the module's trace lines hold a structure dump: what follows one of these texts, to the
// line's end. The texts a dump is replaced by when it must not be shown stand for none.
const char* const kDumpMarks[] = {"settingsInfo: ", "task info ", "taskInfo: ", "statistic info: ", "; data = "};
const char* const kDumpStandIns[] = {"<sensitive data was hidden>",
                                     "<settings have a large container, serialize to json skipped>"};

bool IsStrictJson(const std::string& text, std::string& errors) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

struct Dumps {
    std::vector<std::string> marks;  // the mark of each dump found, in order
    std::vector<std::string> broken;  // the lines whose dump is no JSON
};

Dumps DumpsOf(const Outcome& o) {
    Dumps found;
    for (const std::string& line : o.ErrorLines()) {
        if (line.rfind("trace ", 0) != 0) continue;
        for (const char* mark : kDumpMarks) {
            const std::size_t at = line.find(mark);
            if (at == std::string::npos) continue;
            const std::string dump = line.substr(at + std::char_traits<char>::length(mark));
            bool standIn = false;
            for (const char* text : kDumpStandIns) standIn = standIn || dump == text;
            std::string errors;
            if (!standIn && !IsStrictJson(dump, errors)) found.broken.push_back(line.substr(0, 300) + ": " + errors);
            found.marks.push_back(mark);
            break;
        }
    }
    return found;
}

// Secrets that the runs below apply: neither their text nor their base64 form may show.
constexpr char kProxySecret[] = "Tr4ce-Proxy-Secret";
constexpr char kProxySecretBase64[] = "VHI0Y2UtUHJveHktU2VjcmV0";
constexpr char kAccountSecret[] = "Tr4ce-Account-Secret";

TEST_F(CompatHostTest, EveryVerbsTraceDumpsItsStructuresAsJsonWithSecretsHidden) {
    // The inputs, read without a trace: a settings kind that is dumped, one whose dump is hidden
    // and a task, both given a secret, and the vectors of a list.
    const auto fileMonitoring = dir / "file_monitoring.json";
    WriteFile(fileMonitoring, JsonText(GetSettings("Policy", "File_Monitoring")));
    Json::Value miscellaneous = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(miscellaneous.isObject());
    miscellaneous["proxy"]["userPassword"]["ZRPRSS_Val"] = kProxySecretBase64;
    const auto miscellaneousInput = dir / "miscellaneous.json";
    WriteFile(miscellaneousInput, JsonText(miscellaneous));
    Json::Value wipe = GetTask("LocalTask", "Wipe");
    ASSERT_TRUE(wipe.isObject());
    wipe["accountPassword"] = kAccountSecret;
    const auto wipeInput = dir / "wipe.json";
    WriteFile(wipeInput, JsonText(wipe));
    Json::Value vectors(Json::objectValue);
    vectors["devices"] = GetSettings("Policy", "DeviceControl")["trustedDevices"]["ZRPRSS_Val"];
    ASSERT_GT(vectors["devices"].size(), 0u);
    const auto vectorsInput = dir / "devices.json";
    WriteFile(vectorsInput, JsonText(vectors));
    const std::string listFile = (dir / "devices.list").string();

    const struct {
        std::vector<std::string> args;
        const char* dumps;  // a mark that the run's trace must dump under; null for none
        const char* shows = nullptr;  // a secret the answer holds, so that the run had it
        bool onStore = true;          // the list verbs read no store
    } cases[] = {
        {{"supported", "--type", "Local"}, "settingsInfo: "},
        {{"describe", "--type", "GroupTask"}, "settingsInfo: "},
        {{"get", "--type", "Policy", "--kind", "DeviceControl"}, "; data = "},
        {{"apply", "--type", "Policy", "--kind", "File_Monitoring", "--input", fileMonitoring.string()}, "; data = "},
        {{"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", miscellaneousInput.string()}, "; data = "},
        {{"get", "--type", "Local", "--kind", "Miscellaneous"}, "; data = ", kProxySecretBase64},
        {{"apply", "--type", "LocalTask", "--kind", "Wipe", "--input", wipeInput.string()}, "; data = "},
        {{"get", "--type", "LocalTask", "--kind", "Wipe"}, "; data = ", kAccountSecret},
        {{"get", "--type", "GroupTask", "--kind", "Scan_Objects"}, "; data = "},
        {{"tasks"}, "task info "},
        {{"task-statistics", "--task-id", "5f6490b1@firewall@Firewall"}, "statistic info: "},
        {{"task-statistics", "--task-id", "97ca35c9@xdr_response_task_type_quarantine_file@QuarantineFile"},
         "statistic info: "},
        {{"delete-task", "--task-id", "9ffcb323@ods@Scan_Objects$ak_109"}, "settingsInfo: "},
        {{"export-list", "--list", "trusted-devices", "--input", vectorsInput.string(), "--file", listFile}, nullptr,
         nullptr, false},
        {{"import-list", "--list", "trusted-devices", "--file", listFile}, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        std::string label;
        for (std::size_t i = 0; i < args.size() && i < 5; ++i) label += args[i] + " ";
        SCOPED_TRACE(label);
        args.insert(args.end(), {"--trace", "700"});
        const Outcome o = c.onStore ? RunOnStore(args) : Run(args);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        if (c.shows) {
            EXPECT_NE(o.out.find(c.shows), std::string::npos);
        }
        EXPECT_EQ(o.err.find("problem meta"), std::string::npos) << o.err.substr(0, 2000);
        const Dumps dumps = DumpsOf(o);
        for (const std::string& line : dumps.broken) ADD_FAILURE() << "a dump that is no JSON: " << line;
        if (c.dumps) {
            EXPECT_NE(std::find(dumps.marks.begin(), dumps.marks.end(), c.dumps), dumps.marks.end())
                << "no dump after \"" << c.dumps << "\"";
        } else {
            EXPECT_TRUE(dumps.marks.empty());
        }
        for (const char* secret : {kProxySecret, kProxySecretBase64, kAccountSecret})
            EXPECT_EQ(o.err.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
