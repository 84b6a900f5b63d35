// compat-host's list verbs: export-list hands compatible vectors from a JSON file to the module's
// exporter, whose host target writes compat-host's list file; import-list has the importer's host
// target read the list file back and prints the vectors. Each of the five lists round-trips with
// entries of the sample store's own profiles; bad input gives one line and writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat_host_process.h"

namespace {

namespace fs = std::filesystem;
using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

// A vector of a list and where the sample store's profiles have entries of its type.
struct Source {
    const char* key;  // the vector's key in the JSON file
    const char* type;
    const char* kind;
    std::vector<const char*> path;  // to the flagged field whose value is the vector
};

struct ListCase {
    const char* list;
    std::vector<Source> vectors;
};

const std::vector<ListCase>& ListCases() {
    static const std::vector<ListCase> cases = {
        {"trusted-devices", {{"devices", "Policy", "DeviceControl", {"trustedDevices"}}}},
        {"scan-exclusions",
         {{"exclusions", "Local", "Exclusions", {"scanExclusionsAndTrustedZone", "scanExclusions"}},
          {"groups", "Local", "Exclusions", {"scanExclusionsAndTrustedZone", "exclusionGroups"}}}},
        {"trusted-applications",
         {{"applications", "Local", "Exclusions", {"scanExclusionsAndTrustedZone", "trustedApplications"}},
          {"groups", "Local", "Exclusions", {"scanExclusionsAndTrustedZone", "exclusionGroups"}}}},
        {"adaptive-anomalies-exclusions", {{"exclusions", "Policy", "AdaptiveAnomaliesControl", {"heuristicGroups"}}}},
        {"monitor-rules",
         {{"rules", "Policy", "SystemIntegrityMonitor",
           {"onAccessScope", "fileAndRegistryMonitoringSettings", "rules"}}}},
    };
    return cases;
}

class CompatHostListTest : public CompatHostTest {
protected:
    // The compatible vectors of a list, filled from the sample store.
    Json::Value Vectors(const ListCase& c) const {
        Json::Value vectors(Json::objectValue);
        for (const Source& s : c.vectors) {
            Json::Value at = GetSettings(s.type, s.kind);
            for (const char* step : s.path) at = at[step];
            vectors[s.key] = at["ZRPRSS_Val"];
        }
        return vectors;
    }
    Outcome Export(const std::string& list, const std::string& vectors, const fs::path& file) const {
        WriteFile(dir / "vectors.json", vectors);
        return Run({"export-list", "--list", list, "--input", (dir / "vectors.json").string(), "--file", file.string()});
    }
    Outcome Import(const std::string& list, const fs::path& file) const {
        return Run({"import-list", "--list", list, "--file", file.string()});
    }
};

TEST_F(CompatHostListTest, EveryListRoundTripsThroughAListFile) {
    for (const ListCase& c : ListCases()) {
        SCOPED_TRACE(c.list);
        const Json::Value vectors = Vectors(c);
        bool filled = false;
        for (const std::string& key : vectors.getMemberNames()) filled = filled || vectors[key].size() > 0;
        ASSERT_TRUE(filled) << "the sample store has no entries for " << c.list;
        const fs::path file = dir / (std::string(c.list) + ".list");
        const Outcome exported = Export(c.list, JsonText(vectors), file);
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        const Json::Value written = ParseJson(ReadFile(file));
        EXPECT_EQ(written["format"], "compat-host list file 1");
        EXPECT_EQ(written["lists"].size(), c.vectors.size());
        const Outcome imported = Import(c.list, file);
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(ParseJson(imported.out), vectors);
    }
}

TEST_F(CompatHostListTest, AMissingVectorIsAnEmptyOne) {
    const fs::path file = dir / "devices.list";
    ASSERT_EQ(Export("trusted-devices", "{}", file).exitCode, 0);
    const Outcome imported = Import("trusted-devices", file);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    Json::Value empty(Json::objectValue);
    empty["devices"] = Json::Value(Json::arrayValue);
    EXPECT_EQ(ParseJson(imported.out), empty);
}

TEST_F(CompatHostListTest, BadListsAndListFilesAreRefusedAndWriteNothing) {
    const fs::path devices = dir / "devices.list";
    const Json::Value vectors = Vectors(ListCases()[0]);
    ASSERT_EQ(Export("trusted-devices", JsonText(vectors), devices).exitCode, 0);
    const std::string devicesText = ReadFile(devices);
    WriteFile(dir / "foreign.list", "{\"format\": \"another tool 2\", \"lists\": []}");
    WriteFile(dir / "broken.list", "{\"format\": ");
    Json::Value badEntry = ParseJson(devicesText);
    badEntry["lists"][0]["entries"][0]["colour"] = "red";
    WriteFile(dir / "bad_entry.list", JsonText(badEntry));
    Json::Value twice = ParseJson(devicesText);
    twice["lists"].append(twice["lists"][0]);
    WriteFile(dir / "twice.list", JsonText(twice));

    Json::Value unknownKey = vectors;
    unknownKey["printers"] = Json::Value(Json::arrayValue);
    Json::Value badDevice = vectors;
    badDevice["devices"][0]["colour"] = "red";
    Json::Value notAList = vectors;
    notAList["devices"] = 5;

    const std::string d = dir.string() + "/";
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* inputText;  // written to vectors.json first when set
        int exitCode;
        std::vector<std::string> fragments;
    } cases[] = {
        {"unknown list", {"import-list", "--list", "printers", "--file", devices.string()}, nullptr, 2,
         {"unknown list \"printers\""}},
        {"list verbs take no store", {"import-list", "--list", "trusted-devices", "--file", devices.string(), "--store",
                                      d + "store.json"},
         nullptr, 2, {"import-list does not take --store"}},
        {"missing list file", {"import-list", "--list", "trusted-devices", "--file", d + "absent.list"}, nullptr, 1,
         {"import of the trusted-devices list failed", "absent.list"}},
        {"list file of another tool", {"import-list", "--list", "trusted-devices", "--file", d + "foreign.list"},
         nullptr, 1, {"is not a compat-host list file"}},
        {"list file that is no JSON", {"import-list", "--list", "trusted-devices", "--file", d + "broken.list"}, nullptr,
         1, {"not valid JSON"}},
        {"list file without the list", {"import-list", "--list", "monitor-rules", "--file", devices.string()}, nullptr,
         1, {"holds no list 0x"}},
        {"list file with an unknown field", {"import-list", "--list", "trusted-devices", "--file", d + "bad_entry.list"},
         nullptr, 1, {"\"colour\" is not a field of"}},
        {"list file with the list twice", {"import-list", "--list", "trusted-devices", "--file", d + "twice.list"},
         nullptr, 1, {"twice"}},
        {"vectors of another list", {"export-list", "--list", "trusted-devices", "--input", d + "vectors.json", "--file",
                                     devices.string()},
         "unknown", 1, {"\"printers\" is no vector of the trusted-devices list"}},
        {"entry with an unknown field", {"export-list", "--list", "trusted-devices", "--input", d + "vectors.json",
                                         "--file", devices.string()},
         "bad device", 1, {"devices[0]: \"colour\" is not a field of"}},
        {"vector that is no array", {"export-list", "--list", "trusted-devices", "--input", d + "vectors.json", "--file",
                                     devices.string()},
         "not a list", 1, {"devices: expected an array of entries"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inputText) {
            const std::string which = c.inputText;
            WriteFile(dir / "vectors.json", JsonText(which == "unknown" ? unknownKey
                                                     : which == "bad device" ? badDevice
                                                                             : notAList));
        }
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_EQ(o.out, "");
        ASSERT_EQ(o.ErrorLines().size(), 1u) << o.err;
        for (const std::string& f : c.fragments) EXPECT_NE(o.err.find(f), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(devices), devicesText) << "the list file changed";
    }
}

}  // namespace
