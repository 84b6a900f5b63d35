// compat-host as a user runs it: each verb over the bundled sample store.
#include <set>

#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;

std::set<std::string> Ids(const Json::Value& list) {
    std::set<std::string> ids;
    for (const Json::Value& entry : list) ids.insert(entry["id"].asString());
    return ids;
}

TEST_F(CompatHostTest, HelpListsTheVerbsTypesAndKinds) {
    const Outcome o = Run({"--help"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "");
    for (const char* text : {"supported", "describe", "get", "apply", "tasks", "delete-task", "task-statistics",
                             "export-list", "import-list", "--task NAME", "--task-id ID", "--key-file", "--store",
                             "--module", "0  Local", "1  Policy", "6  Console", "0x4b741d57  File_Monitoring",
                             "0x1d3e35bd  Miscellaneous", "trusted-devices", "monitor-rules"})
        EXPECT_NE(o.out.find(text), std::string::npos) << text;
}

TEST_F(CompatHostTest, SupportedListsTheKindsWhoseProfilesTheStoreHas) {
    const Outcome o = RunOnStore({"supported", "--type", "Local"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const Json::Value list = ParseJson(o.out);
    ASSERT_TRUE(list.isArray());
    const std::set<std::string> ids = Ids(list);
    // The sample store has the product, the EDR and the network isolation profiles.
    EXPECT_TRUE(ids.count("0x1d3e35bd")) << o.out;  // Miscellaneous
    EXPECT_TRUE(ids.count("0xac143572")) << o.out;  // Edr
    EXPECT_TRUE(ids.count("0x545be00f")) << o.out;  // NetworkIsolation
    // File anti-virus is not a kind of the Local source.
    EXPECT_FALSE(ids.count("0x4b741d57")) << o.out;
    for (const Json::Value& entry : list) {
        if (entry["name"] != "Edr") continue;
        ASSERT_GE(entry["profiles"].size(), 1u);
        EXPECT_EQ(entry["profiles"][0]["name"], "Edr");
        EXPECT_TRUE(entry["profiles"][0]["available"].asBool());
    }

    // A type by number, or by its name in another case, is the same type.
    for (const std::vector<std::string>& same : {std::vector<std::string>{"supported", "--type", "0"},
                                                 std::vector<std::string>{"supported", "--type=local"}}) {
        const Outcome again = RunOnStore(same);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.out, o.out);
    }

    // Removing a profile from the store removes its kind.
    std::string text = ReadFile(store);
    const std::string edr = "\"m_name\": \"Edr\"";
    ASSERT_NE(text.find(edr), std::string::npos);
    text.replace(text.find(edr), edr.size(), "\"m_name\": \"Other\"");
    compat_host_test::WriteFile(store, text);
    const Outcome without = RunOnStore({"supported", "--type", "Local"});
    ASSERT_EQ(without.exitCode, 0) << without.err;
    EXPECT_FALSE(Ids(ParseJson(without.out)).count("0xac143572")) << without.out;
}

TEST_F(CompatHostTest, DescribeNamesEverySupportedKind) {
    const Outcome supported = RunOnStore({"supported", "--type", "Policy"});
    const Outcome o = RunOnStore({"describe", "--type", "Policy"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const Json::Value list = ParseJson(o.out);
    EXPECT_EQ(Ids(list), Ids(ParseJson(supported.out)));
    EXPECT_FALSE(list.empty());
    for (const Json::Value& entry : list) {
        // The host stand-in has no localised texts: the name with the localisation's marker.
        EXPECT_EQ(entry["description"].asString(), "[LOC ERROR] " + entry["name"].asString());
    }
}

// A kind that the source does not support is refused before any converter runs, whatever
// converters exist.
TEST_F(CompatHostTest, AKindTheSourceDoesNotSupportIsRefusedByTheFacade) {
    const std::string before = ReadFile(store);
    ExpectRefused(RunOnStore({"get", "--type", "Local", "--kind", "0x4b741d57"}), before,
                  {"get File_Monitoring (0x4b741d57) for Local failed: 0xa07f0002", "Not supported or not installed"});
    // A whole structure of the kind (as the source that serves it prints it): an input that
    // lacks fields is refused before the facade is asked.
    const Json::Value whole = GetSettings("Policy", "File_Monitoring");
    ASSERT_TRUE(whole.isObject());
    ExpectRefused(ApplySettings("Local", "File_Monitoring", compat_host_test::JsonText(whole)), before,
                  {"apply File_Monitoring (0x4b741d57) for Local failed: 0xa07f0002"});
}

// A refused apply of a built kind fails with the facade's code and the store stays as it was: a
// syslog port that is no port.
TEST_F(CompatHostTest, AFailedApplyFailsWithTheFacadesCodeAndLeavesTheStore) {
    const std::string before = ReadFile(store);
    Json::Value settings = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(settings.isObject());
    EXPECT_EQ(ReadFile(store), before);
    settings["syslogReports"]["primaryPort"]["ZRPRSS_Val"] = "70000";
    ExpectRefused(ApplySettings("Local", "Miscellaneous", Text(settings)), before,
                  {"apply Miscellaneous (0x1d3e35bd) for Local failed: 0xa07f0001",
                   "syslogReports.primaryPort must be a decimal number from 0 to 65535"});
    // Nothing but the store, its lock file and the input is in the directory: no temporary
    // store was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
}

// Every kind that the sample store serves locally reads through get.
TEST_F(CompatHostTest, EveryLocallySupportedKindOfTheSampleStoreReads) {
    const Outcome o = RunOnStore({"supported", "--type", "Local"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const Json::Value kinds = ParseJson(o.out);
    ASSERT_TRUE(kinds.isArray());
    ASSERT_FALSE(kinds.empty());
    for (const Json::Value& kind : kinds) {
        SCOPED_TRACE(kind["name"].asString());
        EXPECT_TRUE(GetSettings("Local", kind["id"].asString()).isObject());
    }
}

TEST_F(CompatHostTest, WithoutAStoreTheSampleIsUsedAndNeverChanged) {
    const std::string sample = ReadFile(compat_host_test::BundledSampleStore());
    const Outcome o = Run({"supported", "--type", "Local"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, RunOnStore({"supported", "--type", "Local"}).out);
    const std::filesystem::path input = dir / "input.json";
    // An apply that fails (a syslog port that is no port) on the work copy of the sample.
    compat_host_test::WriteFile(input, R"({"syslogReports": {"primaryPort": {"ZRPRSS_Val": "70000"}}})");
    EXPECT_EQ(Run({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", input.string()}).exitCode, 1);
    EXPECT_EQ(ReadFile(compat_host_test::BundledSampleStore()), sample);
    // The work copies are gone, their lock files with them: only the test's own files are left
    // (and the lock file of its store).
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_TRUE(entry.path() == store || entry.path() == input || entry.path() == store.string() + ".lock")
            << entry.path();
}

}  // namespace
