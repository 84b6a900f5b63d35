// A store file that cannot be read, is not JSON or does not fit the records' descriptors gives
// a clear error and leaves the task manager's tree as it was.
#include <functional>

#include "profile_store_fixture.h"

namespace {

using host::TesselTaskManager;
using host::profile_store::ProfileStore;
using host::profile_store::StoreError;
using profile_store_test::Parse;
using profile_store_test::ProfileStoreTest;
using profile_store_test::Write;
using profile_store_test::WriteFile;

// Where the Updater profile's settings record sits in the file.
Json::Value& UpdaterSettings(Json::Value& document) {
    // The indices follow the order in which Fill adds profiles: child 0 of the root is Product,
    // and child 1 of Product is Updater, after Web_Monitoring. JsonCpp's operator[] on a non-const
    // value creates what it does not find, so a changed order or name here makes an edit land in
    // the wrong place instead of failing at once.
    return document["profiles"]["m_childProfiles"]["m_children"][0]["value"]["m_childProfiles"]["m_children"][1]
                   ["value"]["m_data"]["m_settings"]["value"];
}

// One way to spoil a store file. make gets its own parsed copy of the good document and may change
// it or ignore it; message needs to hold only the part of the error that tells this fault from
// others.
struct BadFile {
    const char* name;
    std::function<std::string(Json::Value&)> make;  // the text, from a good document
    const char* message;                             // part of the error
};

TEST_F(ProfileStoreTest, BadFilesAreRefusedWithTheirReasonAndChangeNothing) {
    // For faults that no JSON writer would produce: the good document is ignored and the text is
    // used as it stands.
    const auto raw = [](const char* text) { return [text](Json::Value&) { return std::string(text); }; };
    // For faults in well-formed JSON: the good document is changed in one place and written out
    // again, so that the change is the sole reason to refuse it.
    const auto edit = [](std::function<void(Json::Value&)> change) {
        return [change](Json::Value& d) {
            change(d);
            return Write(d);
        };
    };
    // A text of the Updater's settings as these bytes stand in the file.
    const auto text88 = [](std::string bytes) {
        return [bytes](Json::Value& d) {
            UpdaterSettings(d)["m_text88"] = "@text88@";
            std::string text = Write(d);
            text.replace(text.find("@text88@"), 8, bytes);
            return text;
        };
    };
    // Columns count bytes from 1: in the key fault the second key's quote is at column 18 and the
    // bad byte, after t, a and s, at 22. A literal such as "a\xff" "b" is split because b is a hex
    // digit and would otherwise join the escape.
    const BadFile cases[] = {
        {"empty", raw(""), "not valid JSON"},
        // The text rules of every file the host reads: JsonCpp would take each of these as
        // other characters than the file's.
        {"a raw byte that is not UTF-8", text88("a\xff" "b"),
         "Bytes that are not well-formed UTF-8 (0xff) inside a string at \"profiles.m_childProfiles.m_children[0]"
         ".value.m_childProfiles.m_children[1].value.m_data.m_settings.value.m_text88\"; the text must be UTF-8"},
        {"an encoded surrogate", text88("\xed\xa0\x80"), "Bytes that are not well-formed UTF-8 (0xed) inside a string"},
        {"a raw control character", text88("a\x01" "b"),
         "A raw control character (U+0001) inside a string at \"profiles.m_childProfiles"},
        {"a lone low surrogate escape", text88("\\udc00"),
         "A lone surrogate escape (\\udc00) inside a string at \"profiles.m_childProfiles"},
        {"a high surrogate escape before another escape", text88("ex\\ud800\\u0041ample"),
         "A lone surrogate escape (\\ud800) inside a string at \"profiles.m_childProfiles"},
        {"a fault in a key", raw("{\"profiles\": {}, \"tas\xc3ks\": []}"),
         "not valid JSON: Line 1, Column 22 Bytes that are not well-formed UTF-8 (0xc3) inside a key of the top object"},
        {"not json", raw("{\"profiles\": [1, 2"), "not valid JSON"},
        {"trailing text", raw("{\"profiles\": {}} extra"), "not valid JSON"},
        {"duplicate key", raw("{\"profiles\": {}, \"profiles\": {}}"), "not valid JSON"},
        {"duplicate key named", raw("{\"profiles\": {}, \"profiles\": {}}"), "not valid JSON: Line 1, Column 18 Duplicate key: 'profiles'"},
        {"top is an array", raw("[]"), "expected an object at the top"},
        {"no profiles", raw("{}"), "profiles: missing"},
        {"unknown entry", edit([](Json::Value& d) { d["extra"] = 1; }), "extra: unknown entry"},
        {"unknown field", edit([](Json::Value& d) { UpdaterSettings(d)["m_colour"] = 1; }), "m_colour: unknown field"},
        {"text for a number", edit([](Json::Value& d) { UpdaterSettings(d)["m_value112"] = "many"; }),
         "m_value112: expected a whole number from 0 to 4294967295"},
        {"negative number", edit([](Json::Value& d) { UpdaterSettings(d)["m_value104"] = -1; }),
         "m_value104: expected a whole number"},
        {"port out of range",
         edit([](Json::Value& d) { UpdaterSettings(d)["m_record"]["value"]["m_serverPort"] = 70000; }),
         "m_serverPort: expected a whole number from 0 to 65535"},
        {"short bitmap", edit([](Json::Value& d) { UpdaterSettings(d)["m_locked"] = Parse("[1, 2]"); }),
         "m_locked: expected an array of 4 numbers"},
        {"bad base64",
         edit([](Json::Value& d) {
             // This path ends in the schedule of the Product profile itself, not in the Updater's
             // settings, so it is spelled out. An asterisk is outside the base64 alphabet.
             d["profiles"]["m_childProfiles"]["m_children"][0]["value"]["m_data"]["m_schedule"]["m_userData"] = "***";
         }),
         "m_userData: expected base64 text"},
        {"number for a text", edit([](Json::Value& d) { UpdaterSettings(d)["m_text88"] = 5; }),
         "m_text88: expected a string"},
        {"zero in a text", edit([](Json::Value& d) { UpdaterSettings(d)["m_text88"] = std::string("a\0b", 3); }),
         "m_text88: a string may not hold a zero character"},
        {"unknown record type", edit([](Json::Value& d) { UpdaterSettings(d)["m_record"]["serid"] = 0x12345678; }),
         "m_record: record type 0x12345678 is not known"},
        {"owned record shape", edit([](Json::Value& d) { UpdaterSettings(d)["m_record"] = 3; }),
         "m_record: expected null or an object with \"serid\" and \"value\""},
        {"task shape", edit([](Json::Value& d) { d["tasks"][0]["id"] = "five"; }), "tasks[0]: expected"},
        {"task twice", edit([](Json::Value& d) { d["tasks"][1] = d["tasks"][0]; }), "task id 5 given twice"},
        {"task type", edit([](Json::Value& d) { d["taskTypes"]["ods"] = "x"; }), "taskTypes.ods: expected"},
    };

    // One task manager serves all the cases, so a load that left a trace would also show in the
    // cases after it.
    TesselTaskManager tm{root};
    ProfileStore store;
    Fill(tm, store);
    const std::string before = store.Format(tm);
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for each case, so that the edits do not add up.
        Json::Value document = Parse(before);
        const std::string text = c.make(document);
        const auto path = dir / "bad.json";
        WriteFile(path, text);
        // The load goes through a store of its own; the one Fill used stays untouched and can
        // format the tree for the comparison below.
        ProfileStore other;
        try {
            other.Load(path.string(), tm);
            // This records the failure without leaving the loop, so the tree is still compared and
            // the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const StoreError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            // One line that names the file.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            // With a start position of 0, rfind can match only at the very beginning, so this
            // checks that the message starts with the path.
            EXPECT_EQ(message.rfind(path.string(), 0), 0u) << message;
        }
        EXPECT_EQ(store.Format(tm), before);
    }
}

// Every allocation of a load failed in turn: each failure leaves the tree as it was and frees
// what the load had built.
TEST_F(ProfileStoreTest, RunningOutOfMemoryWhileLoadingChangesNothing) {
    // Only supplies the text to load; its tree differs from the one that the failed loads must
    // preserve.
    TesselTaskManager source{root};
    ProfileStore sourceStore;
    Fill(source, sourceStore);
    const std::string text = sourceStore.Format(source);

    TesselTaskManager tm{root};
    ProfileStore store;
    // With a profile already there, a load that emptied the tree before failing would be noticed.
    ASSERT_NE(tm.AddProfile("Old", "old"), nullptr);
    const std::string before = store.Format(tm);
    // Counted once both trees exist, so any block above this number after a failed load is one
    // that the load did not give back.
    const std::size_t blocks = root.LiveBlocks();
    bool loaded = false;
    // The failure moves one allocation further each round until a load gets through: if a load
    // made 3 allocations, rounds 1 to 3 would fail and round 4 would succeed. The upper limit ends
    // the loop when no load ever succeeds, and the assertion after it reports that.
    for (std::uint64_t k = 1; !loaded && k < 100000; ++k) {
        root.FailAllocationNumber(k);
        try {
            store.LoadText(text, tm);
            loaded = true;
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("out of memory"), std::string::npos) << k << ": " << e.what();
            // A wrong message is only noted, but a changed tree or a lost block ends the test,
            // since each further round would start from a spoiled state.
            ASSERT_EQ(store.Format(tm), before) << k;
            ASSERT_EQ(root.LiveBlocks(), blocks) << k;
        }
    }
    // Switches the failing off before the tree is formatted, so that the check of the result
    // cannot run into it.
    root.FailAllocationNumber(0);
    ASSERT_TRUE(loaded);
    // The text of the source alone, without the Old profile: a successful load replaces the tree
    // and does not merge into it.
    EXPECT_EQ(store.Format(tm), text);
}

TEST_F(ProfileStoreTest, AFileThatCannotBeReadNamesTheReason) {
    TesselTaskManager tm{root};
    ProfileStore store;
    try {
        // The directory is made fresh for each test, so the file cannot exist.
        store.Load((dir / "absent.json").string(), tm);
        ADD_FAILURE() << "loaded";
    } catch (const StoreError& e) {
        // Two parts are wanted: what the store was doing, and the system's own reason for the
        // failure.
        EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    // A directory opens but cannot be read as a file.
    EXPECT_THROW(store.Load(dir.string(), tm), StoreError);
}

}  // namespace
