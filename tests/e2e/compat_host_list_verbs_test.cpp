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

// The name given to --list and the vectors that go with it. A list with two vectors, such as
// scan-exclusions, needs both keys in the JSON input, and its list file holds one list for each
// vector.
struct ListCase {
    const char* list;
    std::vector<Source> vectors;
};

// The trusted-devices case has to stay first: the test of refused input takes ListCases()[0] and
// then edits the "devices" vector by name. Two cases share the key "groups" and the same source
// path, since scan-exclusions and trusted-applications each carry the exclusion groups beside
// their own vector.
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

// Export and Import go through Run and pass no store, because the list verbs refuse --store. Only
// Vectors depends on the store, through GetSettings.
class CompatHostListTest : public CompatHostTest {
protected:
    // The compatible vectors of a list, filled from the sample store.
    Json::Value Vectors(const ListCase& c) const {
        Json::Value vectors(Json::objectValue);
        // Builds one object with a member per source, the shape export-list takes as input and
        // import-list prints, so the same value serves as input and as expectation.
        for (const Source& s : c.vectors) {
            Json::Value at = GetSettings(s.type, s.kind);
            // Each step copies the child before it replaces the parent. A step that names no
            // member gives null rather than an error, so a wrong path ends as a null vector; a
            // caller that needs entries has to check for them.
            for (const char* step : s.path) at = at[step];
            // Only the bare array goes into the input; the flagged wrapper that get prints around
            // it is left behind.
            vectors[s.key] = at["ZRPRSS_Val"];
        }
        return vectors;
    }
    // Takes the vectors as text and overwrites vectors.json in the test's directory on each call,
    // so only the last input is kept there. The outcome is returned unchecked, and callers assert
    // the exit code themselves.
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
        // One vector with entries is enough, so a list with two vectors may have one of them
        // empty. Without this check, a list whose vectors are all empty could round-trip and prove
        // nothing about its entries.
        for (const std::string& key : vectors.getMemberNames()) filled = filled || vectors[key].size() > 0;
        ASSERT_TRUE(filled) << "the sample store has no entries for " << c.list;
        const fs::path file = dir / (std::string(c.list) + ".list");
        const Outcome exported = Export(c.list, JsonText(vectors), file);
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        const Json::Value written = ParseJson(ReadFile(file));
        EXPECT_EQ(written["format"], "compat-host list file 1");
        // One written list per vector: 1 for trusted-devices, 2 for scan-exclusions.
        EXPECT_EQ(written["lists"].size(), c.vectors.size());
        const Outcome imported = Import(c.list, file);
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        // Compared as parsed values, so layout and member order do not matter, while a lost, added
        // or changed field in any entry does.
        EXPECT_EQ(ParseJson(imported.out), vectors);
    }
}

TEST_F(CompatHostListTest, AnEmptyVectorExportsAnEmptyList) {
    const fs::path file = dir / "devices.list";
    Json::Value empty(Json::objectValue);
    // An explicit empty array, which differs from leaving the key out: an input without "devices"
    // is refused in the next test. The import has to print the key with an empty array again, as a
    // null or absent member would not compare equal.
    empty["devices"] = Json::Value(Json::arrayValue);
    ASSERT_EQ(Export("trusted-devices", JsonText(empty), file).exitCode, 0);
    const Outcome imported = Import("trusted-devices", file);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(ParseJson(imported.out), empty);
}

TEST_F(CompatHostListTest, BadListsAndListFilesAreRefusedAndWriteNothing) {
    const fs::path devices = dir / "devices.list";
    const Json::Value vectors = Vectors(ListCases()[0]);
    // This good export serves twice: its text is the base of the damaged copies below, and the
    // file itself is the target that every refused run must leave as it was.
    ASSERT_EQ(Export("trusted-devices", JsonText(vectors), devices).exitCode, 0);
    const std::string devicesText = ReadFile(devices);
    WriteFile(dir / "foreign.list", "{\"format\": \"another tool 2\", \"lists\": []}");
    WriteFile(dir / "broken.list", "{\"format\": ");
    // Each damaged copy starts again from the good text and gets a single fault, so the message
    // expected for it cannot come from another one.
    Json::Value badEntry = ParseJson(devicesText);
    badEntry["lists"][0]["entries"][0]["colour"] = "red";
    WriteFile(dir / "bad_entry.list", JsonText(badEntry));
    Json::Value lackingEntry = ParseJson(devicesText);
    lackingEntry["lists"][0]["entries"][0].removeMember("comment");
    WriteFile(dir / "lacking_entry.list", JsonText(lackingEntry));
    Json::Value badValue = ParseJson(devicesText);
    // One below the lowest value the field accepts, 0.
    badValue["lists"][0]["entries"][0]["deviceType"] = -1;
    WriteFile(dir / "bad_value.list", JsonText(badValue));
    Json::Value twice = ParseJson(devicesText);
    twice["lists"].append(twice["lists"][0]);
    WriteFile(dir / "twice.list", JsonText(twice));

    // The same kinds of fault on the export side, made in the vectors. Messages there start their
    // path at the vector's key, as in "devices[0].colour", where an import says
    // "entries[0].colour".
    Json::Value unknownKey = vectors;
    unknownKey["printers"] = Json::Value(Json::arrayValue);
    Json::Value badDevice = vectors;
    badDevice["devices"][0]["colour"] = "red";
    Json::Value notAList = vectors;
    notAList["devices"] = 5;
    Json::Value noVector(Json::objectValue);
    Json::Value lackingDevice = vectors;
    lackingDevice["devices"][0].removeMember("comment");
    Json::Value badSid = vectors;
    // Indexing an empty array here would create a principal holding nothing but a sid, and the
    // refusal could then be about its other members instead of the value.
    ASSERT_TRUE(badSid["devices"][0]["principals"].size() > 0);
    // The usual text form of a SID; its hyphens are not in the standard base64 alphabet, so the
    // field, which holds base64 text, cannot take it.
    badSid["devices"][0]["principals"][0]["sid"] = "S-1-5-32-544";

    const std::string d = dir.string() + "/";
    // The output file is the good list file made above, so a refused export that had already
    // opened or truncated its target would show up in the final comparison.
    const std::vector<std::string> exportArgs = {"export-list", "--list", "trusted-devices", "--input",
                                                 d + "vectors.json", "--file", devices.string()};
    const struct {
        const char* name;
        std::vector<std::string> args;
        const Json::Value* input;  // written to vectors.json first when set
        // 2 when the command line itself is wrong (an unknown list, an option the verb does not
        // take), 1 when the arguments are fine but a file or its content is not.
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
         nullptr, 1, {"list 0xed5dc9b5: \"entries[0].colour\" is not a field of an entry of list 0xed5dc9b5"}},
        {"list file with an entry lacking a member",
         {"import-list", "--list", "trusted-devices", "--file", d + "lacking_entry.list"}, nullptr, 1,
         {"\"entries[0].comment\" is missing (an entry of list 0xed5dc9b5 needs every field that import-list prints)"}},
        {"list file with a value its field cannot hold",
         {"import-list", "--list", "trusted-devices", "--file", d + "bad_value.list"}, nullptr, 1,
         {"\"entries[0].deviceType\" must be an integer from 0 to 4294967295, not -1"}},
        {"list file with the list twice", {"import-list", "--list", "trusted-devices", "--file", d + "twice.list"},
         nullptr, 1, {"twice"}},
        {"vectors of another list", exportArgs, &unknownKey, 1,
         {"\"printers\" is no vector of the trusted-devices list"}},
        {"entry with an unknown field", exportArgs, &badDevice, 1,
         {"vectors.json: \"devices[0].colour\" is not a field of an entry of list 0xed5dc9b5"}},
        {"vector that is no array", exportArgs, &notAList, 1,
         {"vectors.json: \"devices\" must be an array of entries"}},
        {"vector left out", exportArgs, &noVector, 1,
         {"vectors.json: \"devices\" is missing (the trusted-devices list needs each of its vectors"}},
        {"entry lacking a member", exportArgs, &lackingDevice, 1,
         {"vectors.json: \"devices[0].comment\" is missing (an entry of list 0xed5dc9b5 needs every field"}},
        {"entry with a value its field cannot hold", exportArgs, &badSid, 1,
         {"vectors.json: \"devices[0].principals[0].sid\" must be base64 text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Import cases have no input and do not read vectors.json, so what an earlier case left in
        // it does no harm.
        if (c.input) WriteFile(dir / "vectors.json", JsonText(*c.input));
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        // Nothing may reach standard output, not even the entries that come before the faulty one.
        EXPECT_EQ(o.out, "");
        // A failure here ends the whole test, so later cases do not run; the other checks in the
        // loop let it go on.
        ASSERT_EQ(o.ErrorLines().size(), 1u) << o.err;
        for (const std::string& f : c.fragments) EXPECT_NE(o.err.find(f), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(devices), devicesText) << "the list file changed";
    }
}

}  // namespace
