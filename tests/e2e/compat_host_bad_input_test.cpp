// compat-host refuses what it cannot serve with one line on standard error and a non-zero exit,
// and leaves the store byte for byte as it was.
#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::WriteFile;

struct BadRun {
    const char* name;
    std::vector<std::string> args;  // --store is added
    int exitCode;
    std::vector<std::string> fragments;
};

TEST_F(CompatHostTest, BadCommandLinesAndInputsAreRefusedAndChangeNothing) {
    const std::string before = compat_host_test::ReadFile(store);
    WriteFile(dir / "malformed.json", "{\"enabled\": ");
    WriteFile(dir / "array.json", "[1, 2]");
    WriteFile(dir / "other_kind.json", "{\"notAFieldOfThisKind\": true}");
    const std::string d = dir.string() + "/";
    const BadRun cases[] = {
        {"no verb", {}, 2, {"no verb given"}},
        {"unknown verb", {"frobnicate"}, 2, {"unknown verb \"frobnicate\""}},
        {"unknown type", {"supported", "--type", "Remote"}, 2, {"unknown settings type \"Remote\""}},
        {"type out of range", {"supported", "--type", "7"}, 2, {"unknown settings type \"7\""}},
        {"unknown kind", {"get", "--type", "Local", "--kind", "Teleport"}, 2, {"unknown settings kind \"Teleport\""}},
        {"unknown serid", {"get", "--type", "Local", "--kind", "0x12345678"}, 2, {"unknown settings kind"}},
        {"missing kind", {"get", "--type", "Local"}, 2, {"get needs --kind"}},
        {"missing input", {"apply", "--type", "Local", "--kind", "Miscellaneous"}, 2, {"apply needs --input"}},
        {"option the verb does not take", {"supported", "--type", "Local", "--kind", "Edr"}, 2,
         {"supported does not take --kind"}},
        {"unknown option", {"supported", "--type", "Local", "--colour"}, 2, {"unknown option \"--colour\""}},
        {"option twice", {"supported", "--type", "Local", "--type", "Policy"}, 2, {"--type given twice"}},
        {"option without value", {"supported", "--type"}, 2, {"--type needs a value"}},
        {"input missing", {"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", d + "absent.json"}, 1,
         {"cannot open", "absent.json"}},
        {"input malformed", {"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", d + "malformed.json"},
         1, {"malformed.json: not valid JSON"}},
        {"input not a structure", {"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", d + "array.json"},
         1, {"expected a JSON object"}},
        {"structure of another kind",
         {"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", d + "other_kind.json"}, 1,
         {"\"notAFieldOfThisKind\" is not a field of Miscellaneous (0x1d3e35bd)"}},
        {"tasks of a settings type", {"tasks", "--type", "Local"}, 2, {"tasks lists LocalTask or GroupTask tasks"}},
        {"--task for a settings type", {"get", "--type", "Local", "--kind", "Miscellaneous", "--task", "Misc"}, 2,
         {"--task is for --type LocalTask or GroupTask"}},
        {"--task and --task-id", {"get", "--type", "LocalTask", "--kind", "Wipe", "--task", "Wipe", "--task-id",
                                  "39a99fee@wipe@Wipe"},
         2, {"give --task or --task-id, not both"}},
        {"task name with @", {"get", "--type", "LocalTask", "--kind", "Wipe", "--task", "39a99fee@wipe@Wipe"}, 2,
         {"holds \"@\""}},
        {"task id of another kind",
         {"get", "--type", "LocalTask", "--kind", "Wipe", "--task-id", "9ffcb323@ods@Scan_Objects"}, 2,
         {"names kind 0x9ffcb323, not Wipe (0x39a99fee)"}},
        {"delete-task without an id", {"delete-task"}, 2, {"delete-task needs --task-id"}},
        {"unknown task id", {"delete-task", "--task-id", "39a99fee@wipe@NoSuchTask"}, 1,
         {"the store holds no task \"39a99fee@wipe@NoSuchTask\""}},
        {"task id of another task type", {"delete-task", "--task-id", "39a99fee@ods@Wipe"}, 1,
         {"\"Wipe\" is a profile of type \"wipe\""}},
        {"task id whose kind has another task type", {"delete-task", "--task-id", "39a99fee@ods@Scan_Objects"}, 1,
         {"the task type of Wipe (0x39a99fee) is not \"ods\""}},
        {"a profile that is no task", {"delete-task", "--task-id", "1d3e35bd@Product@Product"}, 1,
         {"Miscellaneous (0x1d3e35bd) is no task kind of LocalTask"}},
        {"statistics of an unknown task", {"task-statistics", "--task-id", "9ffcb323@ods@Nightly"}, 1,
         {"the store holds no task"}},
        {"statistics of a task that keeps none", {"task-statistics", "--task-id", "39a99fee@wipe@Wipe"}, 1,
         {"task 39a99fee@wipe@Wipe keeps no statistics in the store"}},
        {"get of a named task that is not there", {"get", "--type", "LocalTask", "--kind", "Wipe", "--task", "Nope"}, 1,
         {"the store holds no task \"Nope\""}},
        {"a profile of another type as the task", {"get", "--type", "LocalTask", "--kind", "Wipe", "--task",
                                                   "Scan_Objects"},
         1, {"\"Scan_Objects\" is a profile of type \"ods\", not a task of Wipe (0x39a99fee)"}},
        {"a local task's name for a group task", {"get", "--type", "GroupTask", "--kind", "Wipe", "--task", "Wipe"}, 1,
         {"\"Wipe\" is the name of a LocalTask, not of a GroupTask"}},
        {"a kind that is no task kind", {"get", "--type", "LocalTask", "--kind", "Miscellaneous"}, 1,
         {"Miscellaneous (0x1d3e35bd) is no task kind of LocalTask"}},
        {"a settings structure as task settings",
         {"apply", "--type", "LocalTask", "--kind", "Wipe", "--input", d + "other_kind.json"}, 1,
         {"\"notAFieldOfThisKind\" is not a field of task settings"}},
        {"module missing", {"supported", "--type", "Local", "--module", d + "absent.so"}, 1,
         {"cannot load the module", "absent.so"}},
#if defined(_WIN32)
        {"module without the entry points", {"supported", "--type", "Local", "--module", "version.dll"}, 1,
#else
        {"module without the entry points", {"supported", "--type", "Local", "--module", "libm.so.6"}, 1,
#endif
         {"does not export zulGetObjectFactory"}},
    };
    for (const BadRun& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        if (!args.empty()) {
            args.push_back("--store");
            args.push_back(store.string());
        }
        ExpectRefused(Run(args), before, c.fragments, c.exitCode);
    }
    // Nothing was saved, so no key file was made either.
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

TEST_F(CompatHostTest, AKindWithNoTaskInTheStoreIsRefused) {
    // The sample store has a group task of every group-task kind: without Wipe's.
    ASSERT_EQ(RunOnStore({"delete-task", "--task-id", "39a99fee@wipe@Wipe$ak_115"}).exitCode, 0);
    const std::string before = compat_host_test::ReadFile(store);
    ExpectRefused(RunOnStore({"get", "--type", "GroupTask", "--kind", "Wipe"}), before,
                  {"the store holds no GroupTask of Wipe (0x39a99fee)"});
}

TEST_F(CompatHostTest, MalformedTaskIdsAreRefusedByEveryVerbThatTakesOne) {
    const std::string before = compat_host_test::ReadFile(store);
    for (const char* id : {"39a99fee@wipe", "39a99fee", "zz@wipe@Wipe", "@wipe@Wipe", "39a99fee@@Wipe", "39a99fee@wipe@",
                           "1239a99fee@wipe@Wipe", "39a99fee@wipe@Wipe@more", "0x39a99fee@wipe@Wipe"}) {
        SCOPED_TRACE(id);
        for (std::vector<std::string> args :
             {std::vector<std::string>{"delete-task"}, {"task-statistics"}, {"get", "--type", "LocalTask", "--kind", "Wipe"}}) {
            args.insert(args.end(), {"--task-id", id});
            ExpectRefused(RunOnStore(args), before, {"task id \"" + std::string(id) + "\" is malformed"}, 2);
        }
    }
}

TEST_F(CompatHostTest, AStoreThatCannotBeReadIsRefusedAndKeptAsItIs) {
    const struct {
        const char* name;
        const char* text;  // null: no file
        const char* fragment;
    } cases[] = {
        {"missing", nullptr, "store: cannot open"},
        {"not json", "{\"profiles\": {", "not valid JSON"},
        {"not a store", "[]", "expected an object at the top"},
        {"unknown field", "{\"profiles\": {\"m_colour\": 1}}", "profiles.m_colour: unknown field"},
        {"wrong value", "{\"profiles\": {\"m_name\": 5}}", "profiles.m_name: expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(store);
        if (c.text) WriteFile(store, c.text);
        const std::string before = c.text ? c.text : "";
        for (const char* verb : {"supported", "describe"})
            ExpectRefused(RunOnStore({verb, "--type", "Local"}), before, {c.fragment});
        WriteFile(dir / "input.json", "{}");
        ExpectRefused(RunOnStore({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input",
                                  (dir / "input.json").string()}),
                      before, {c.fragment});
        EXPECT_EQ(std::filesystem::exists(store), c.text != nullptr);
    }
}

}  // namespace

namespace {

// A product string ends at its first zero character: a text holding one cannot be stored whole,
// so the apply fails and says which field, instead of saving the text cut short.
TEST_F(CompatHostTest, ATextWithAZeroCharacterFailsTheApplyAndNamesTheField) {
    const compat_host_test::Outcome read = RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    Json::Value settings = compat_host_test::ParseJson(read.out);
    settings["proxy"]["serverAddress"]["ZRPRSS_Val"] = std::string("proxy\0evil.example", 18);
    WriteFile(dir / "zero.json", compat_host_test::JsonText(settings));
    const std::string before = compat_host_test::ReadFile(store);

    const compat_host_test::Outcome applied = RunOnStore(
        {"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", (dir / "zero.json").string()});
    EXPECT_EQ(applied.exitCode, 1);
    ASSERT_EQ(applied.ErrorLines().size(), 1u) << applied.err;
    EXPECT_NE(applied.err.find("ProxySettings.m_serverAddress"), std::string::npos) << applied.err;
    EXPECT_NE(applied.err.find("zero character"), std::string::npos) << applied.err;
    EXPECT_EQ(compat_host_test::ReadFile(store), before);
}

}  // namespace

namespace {

// An input must be a whole structure of its kind, as get prints it, at every depth: a member
// left out would apply as its default and a misspelt one would be skipped. Files are read only
// when they are regular files within the size limit, raw control characters inside strings and
// nesting beyond the parser's depth are refused naming the file, and a temporary file that a
// killed save left beside the store is gone after the next run.
TEST_F(CompatHostTest, IncompleteOrStrangeInputsAreRefusedWithTheirPlace) {
    const compat_host_test::Outcome read = RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const Json::Value settings = compat_host_test::ParseJson(read.out);
    const std::string d = dir.string() + "/";

    Json::Value misspelt = settings;
    misspelt["proxy"]["serverAdress"] = misspelt["proxy"]["serverAddress"];
    misspelt["proxy"].removeMember("serverAddress");
    Json::Value withoutFlags = settings;
    withoutFlags["proxy"]["serverAddress"].removeMember("ZRPRSS_Mnd");
    Json::Value leftOut = settings;
    leftOut.removeMember("selfDefense");
    Json::Value notAnObject = settings;
    notAnObject["proxy"] = 5;
    WriteFile(dir / "empty.json", "{}");
    WriteFile(dir / "misspelt.json", compat_host_test::JsonText(misspelt));
    WriteFile(dir / "flags.json", compat_host_test::JsonText(withoutFlags));
    WriteFile(dir / "left_out.json", compat_host_test::JsonText(leftOut));
    WriteFile(dir / "not_object.json", compat_host_test::JsonText(notAnObject));
    WriteFile(dir / "control.json", std::string("{\"a\": \"x\x01y\"}"));
    WriteFile(dir / "zero_byte.json", std::string("{\"a\": \"x\0y\"}", 12));
    WriteFile(dir / "deep.json", std::string(5000, '[') + std::string(5000, ']'));
    WriteFile(dir / "whole.json", compat_host_test::JsonText(settings));
    std::filesystem::create_directory(dir / "a_directory");

    const std::vector<std::string> apply = {"apply", "--type", "Local", "--kind", "Miscellaneous", "--input"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = apply;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const BadRun cases[] = {
        {"empty structure", with({d + "empty.json"}), 1, {"empty.json: \"", "\" is missing (Miscellaneous (0x1d3e35bd)"}},
        {"misspelt nested key", with({d + "misspelt.json"}), 1,
         {"misspelt.json: \"proxy.serverAdress\" is not a field of Miscellaneous (0x1d3e35bd)"}},
        {"PolicyValue without its flags", with({d + "flags.json"}), 1,
         {"flags.json: \"proxy.serverAddress.ZRPRSS_Mnd\" is missing"}},
        {"a group left out", with({d + "left_out.json"}), 1, {"left_out.json: \"selfDefense\" is missing"}},
        {"a group that is no object", with({d + "not_object.json"}), 1,
         {"not_object.json does not fit Miscellaneous (0x1d3e35bd)"}},
        {"raw control character", with({d + "control.json"}), 1,
         {"control.json: not valid JSON", "raw control character (U+0001) inside a string"}},
        {"raw zero byte", with({d + "zero_byte.json"}), 1,
         {"zero_byte.json: not valid JSON", "raw control character (U+0000) inside a string"}},
        {"deep nesting", with({d + "deep.json"}), 1, {"deep.json: not valid JSON", "stackLimit"}},
        {"input that is a device", with({"/dev/zero"}), 1, {"/dev/zero: not a regular file"}},
        {"input that is a directory", with({d + "a_directory"}), 1, {"a_directory: not a regular file"}},
        {"input above the size limit", with({d + "whole.json", "--max-file-size", "100"}), 1,
         {"whole.json: the file is larger than 100 bytes (the read size limit)"}},
        {"a size limit that is no number", with({d + "whole.json", "--max-file-size", "12k"}), 2,
         {"--max-file-size \"12k\" is not a number of bytes"}},
        {"a size limit of zero", with({d + "whole.json", "--max-file-size", "0"}), 2,
         {"--max-file-size \"0\" is not a number of bytes"}},
        {"store above the size limit", {"supported", "--type", "Local", "--max-file-size", "1000"}, 1,
         {"store: ", "store.json: the file is larger than 1000 bytes"}},
        {"list file that is a device", {"import-list", "--list", "trusted-devices", "--file", "/dev/zero"}, 1,
         {"/dev/zero: not a regular file"}},
    };
    const std::string before = compat_host_test::ReadFile(store);
    for (const BadRun& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        if (args[0] != "import-list") {
            args.push_back("--store");
            args.push_back(store.string());
        }
        ExpectRefused(Run(args), before, c.fragments, c.exitCode);
    }
    // The whole structure that get printed applies.
    EXPECT_EQ(RunOnStore(with({d + "whole.json"})).exitCode, 0);
}

TEST_F(CompatHostTest, AStoreThatIsNoRegularFileOrTooDeepIsRefusedNamingIt) {
    const compat_host_test::Outcome device = Run({"supported", "--type", "Local", "--store", "/dev/full"});
    EXPECT_EQ(device.exitCode, 1);
    ASSERT_EQ(device.ErrorLines().size(), 1u) << device.err;
    EXPECT_NE(device.err.find("store: /dev/full: not a regular file"), std::string::npos) << device.err;

    const std::string deep = "{\"profiles\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    WriteFile(store, deep);
    const compat_host_test::Outcome parsed = RunOnStore({"supported", "--type", "Local"});
    EXPECT_EQ(parsed.exitCode, 1);
    ASSERT_EQ(parsed.ErrorLines().size(), 1u) << parsed.err;
    EXPECT_NE(parsed.err.find(store.string() + ": not valid JSON"), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.err.find("stackLimit"), std::string::npos) << parsed.err;
    EXPECT_EQ(compat_host_test::ReadFile(store), deep);
}

// Cleared by a run that saves, which alone holds the store (one that only reads leaves it).
TEST_F(CompatHostTest, ATemporaryFileThatAKilledSaveLeftIsRemovedByTheNextSave) {
    const std::filesystem::path stale = store.string() + ".tmp-Ab12Cd";
    const std::filesystem::path other = store.string() + ".tmp-notmine";  // not the temporary form
    WriteFile(dir / "misc.json", compat_host_test::JsonText(GetSettings("Local", "Miscellaneous")));
    WriteFile(stale, "{\"profiles\": ");
    WriteFile(other, "kept");
    const compat_host_test::Outcome o =
        RunOnStore({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", (dir / "misc.json").string()});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace

namespace {

// Task settings are checked whole too: a member left out deep inside the task's settings would
// otherwise apply as its default.
TEST_F(CompatHostTest, TaskSettingsWithAMemberLeftOutAreRefusedWithItsPath) {
    const compat_host_test::Outcome read = RunOnStore({"get", "--type", "LocalTask", "--kind", "Wipe"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    Json::Value task = compat_host_test::ParseJson(read.out);
    Json::Value& settings = task["settings"]["value"];
    ASSERT_TRUE(settings.isObject() && !settings.empty()) << read.out;
    const std::string member = settings.getMemberNames().front();
    settings.removeMember(member);
    WriteFile(dir / "task.json", compat_host_test::JsonText(task));
    const std::string before = compat_host_test::ReadFile(store);

    const compat_host_test::Outcome applied =
        RunOnStore({"apply", "--type", "LocalTask", "--kind", "Wipe", "--input", (dir / "task.json").string()});
    EXPECT_EQ(applied.exitCode, 1);
    ASSERT_EQ(applied.ErrorLines().size(), 1u) << applied.err;
    EXPECT_NE(applied.err.find("\"settings.value." + member + "\" is missing"), std::string::npos) << applied.err;
    EXPECT_EQ(compat_host_test::ReadFile(store), before);
}

}  // namespace
