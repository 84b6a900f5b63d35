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
         {"not_object.json: \"proxy\" must be a JSON object, not a number"}},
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

namespace {

// The member at path (an array's element by its index as text).
Json::Value& At(Json::Value& root, const std::vector<std::string>& path) {
    Json::Value* at = &root;
    for (const std::string& step : path)
        at = at->isArray() ? &(*at)[static_cast<Json::ArrayIndex>(std::stoul(step))] : &(*at)[step];
    return *at;
}

// A value that its field cannot hold is refused before the structure is read, with the member's
// path, what the field holds and what was given (a text or password given is never shown).
TEST_F(CompatHostTest, AValueItsFieldCannotHoldIsRefusedNamingItsPath) {
    const Json::Value misc = GetSettings("Local", "Miscellaneous");
    const Json::Value wipe = GetTask("LocalTask", "Wipe");
    ASSERT_TRUE(misc.isObject() && wipe.isObject());
    const std::vector<std::string> schedule = {"notifications", "email", "mailSchedule"};
    auto in = [](std::vector<std::string> path, std::vector<std::string> more) {
        path.insert(path.end(), more.begin(), more.end());
        return path;
    };
    struct Case {
        const char* name;
        bool task;  // the Wipe task, else Miscellaneous
        std::vector<std::string> path;
        Json::Value value;
        std::string fragment;
    };
    const Case cases[] = {
        {"16 bits, above", false, {"proxy", "serverPort", "ZRPRSS_Val"}, 65536,
         "\"proxy.serverPort.ZRPRSS_Val\" must be an integer from 0 to 65535, not 65536"},
        {"16 bits, a text", false, {"proxy", "serverPort", "ZRPRSS_Val"}, "1",
         "\"proxy.serverPort.ZRPRSS_Val\" must be an integer from 0 to 65535, not \"1\""},
        {"16 bits, null", false, {"proxy", "serverPort", "ZRPRSS_Val"}, Json::Value(),
         "\"proxy.serverPort.ZRPRSS_Val\" must be an integer from 0 to 65535, not null"},
        {"8 bits", false, in(schedule, {"weekDays", "ZRPRSS_Val"}), 256,
         "\"notifications.email.mailSchedule.weekDays.ZRPRSS_Val\" must be an integer from 0 to 255, not 256"},
        {"signed 32 bits", false, in(schedule, {"firstRunTime", "ZRPRSS_Val"}), Json::UInt64(2147483648u),
         "\"notifications.email.mailSchedule.firstRunTime.ZRPRSS_Val\" must be an integer from -2147483648 to "
         "2147483647, not 2147483648"},
        {"64 bits", false, {"quarantineStorage", "quarantineLimitMB", "ZRPRSS_Val"}, -1,
         "\"quarantineStorage.quarantineLimitMB.ZRPRSS_Val\" must be an integer from 0 to 18446744073709551615, "
         "not -1"},
        {"a switch", false, {"proxy", "useProxy", "ZRPRSS_Val"}, 1,
         "\"proxy.useProxy.ZRPRSS_Val\" must be true or false, not 1"},
        {"an enumeration", false, {"proxy", "authenticationType", "ZRPRSS_Val"}, 1.5,
         "\"proxy.authenticationType.ZRPRSS_Val\" must be an integer from 0 to 4294967295, not 1.5"},
        {"a text", false, {"proxy", "serverAddress", "ZRPRSS_Val"}, 8080,
         "\"proxy.serverAddress.ZRPRSS_Val\" must be a text, not a number"},
        {"a password that is no base64", false, {"proxy", "userPassword", "ZRPRSS_Val"}, "hunter2 is no base64!",
         "\"proxy.userPassword.ZRPRSS_Val\" must be base64 text"},
        {"a vector", false, {"support", "links", "ZRPRSS_Val"}, "https://help.example.org",
         "\"support.links.ZRPRSS_Val\" must be a JSON array, not a text"},
        {"a structure in a vector", false, {"support", "links", "ZRPRSS_Val", "0", "url"}, 5,
         "\"support.links.ZRPRSS_Val[0].url\" must be a text, not a number"},
        {"a task header's text", true, {"tag"}, 5, "\"tag\" must be a text, not a number"},
        {"a task's settings", true, {"settings"}, "wipe",
         "\"settings\" must be null or an object {\"serid\": ..., \"value\": {...}}, not a text"},
        {"a task's enumeration", true, {"settings", "value", "wipeAlgorithm", "ZRPRSS_Val"}, -3,
         "\"settings.value.wipeAlgorithm.ZRPRSS_Val\" must be an integer from 0 to 4294967295, not -3"},
    };
    const std::string before = compat_host_test::ReadFile(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value input = c.task ? wipe : misc;
        At(input, c.path) = c.value;
        const compat_host_test::Outcome o =
            c.task ? ApplyTask("LocalTask", "Wipe", compat_host_test::JsonText(input))
                   : ApplySettings("Local", "Miscellaneous", compat_host_test::JsonText(input));
        ExpectRefused(o, before, {"input ", c.fragment});
        EXPECT_EQ(o.err.find("hunter2"), std::string::npos) << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

// On the UI settings type the proxy and e-mail passwords are given in the form the user
// interface protected them, as get --type UI prints them: those apply back, any other text is
// refused naming the field (the module would fail with 0x80000046), the password never shown.
TEST_F(CompatHostTest, AUiPasswordMustBeInTheUserInterfacesProtectedForm) {
    Json::Value local = GetSettings("Local", "Miscellaneous");
    const std::string proxyPassword = "c2VjcmV0";  // "secret"
    At(local, {"proxy", "userPassword", "ZRPRSS_Val"}) = proxyPassword;
    At(local, {"notifications", "email", "userPassword", "ZRPRSS_Val"}) = "mail-secret";
    ASSERT_EQ(ApplySettings("Local", "Miscellaneous", compat_host_test::JsonText(local)).exitCode, 0);
    const Json::Value ui = GetSettings("UI", "Miscellaneous");
    ASSERT_TRUE(ui.isObject());
    Json::Value shown = ui;
    EXPECT_NE(At(shown, {"proxy", "userPassword", "ZRPRSS_Val"}), proxyPassword);

    const std::string before = compat_host_test::ReadFile(store);
    const std::string key = compat_host_test::ReadFile(KeyFile());
    const struct {
        std::vector<std::string> path;
        const char* value;
    } cases[] = {
        {{"proxy", "userPassword", "ZRPRSS_Val"}, "c2VjcmV0"},
        {{"notifications", "email", "userPassword", "ZRPRSS_Val"}, "mail-secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path[0]);
        Json::Value input = ui;
        At(input, c.path) = c.value;
        const compat_host_test::Outcome o = ApplySettings("UI", "Miscellaneous", compat_host_test::JsonText(input));
        std::string path;
        for (const std::string& step : c.path) path += (path.empty() ? "" : ".") + step;
        ExpectRefused(o, before,
                      {"\"" + path + "\" is not a password as the user interface protects it",
                       "given in the protected form that get --type UI prints"});
        EXPECT_EQ(o.err.find(c.value), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("secret"), std::string::npos) << o.err;
        EXPECT_EQ(compat_host_test::ReadFile(KeyFile()), key);
    }
    // What get --type UI printed applies, and the passwords are as they were.
    ASSERT_EQ(ApplySettings("UI", "Miscellaneous", compat_host_test::JsonText(ui)).exitCode, 0);
    Json::Value after = GetSettings("Local", "Miscellaneous");
    EXPECT_EQ(At(after, {"proxy", "userPassword", "ZRPRSS_Val"}), proxyPassword);
    EXPECT_EQ(At(after, {"notifications", "email", "userPassword", "ZRPRSS_Val"}), "mail-secret");
}

// Of a task header an apply writes the display name and the account (and the schedule, which the
// task JSON has no place for); the fields it does not write must be what the task has, or a
// changed value would be dropped without a word. The task --task names is the one applied.
TEST_F(CompatHostTest, TaskHeaderFieldsThatAnApplyDoesNotWriteMustBeAsTheTaskHasThem) {
    const Json::Value wipe = GetTask("LocalTask", "Wipe");
    ASSERT_TRUE(wipe.isObject());
    ASSERT_EQ(wipe["profileFlags"], 0);
    const struct {
        const char* name;
        const char* key;
        Json::Value value;
        std::vector<std::string> extra;  // --task NAME for a new task
        std::string fragment;
    } cases[] = {
        {"flag word", "profileFlags", 5, {},
         "\"profileFlags\" must be 0, as task \"Wipe\" has it (an apply does not write it), not 5"},
        {"first switch", "profileFlagA", true, {}, "\"profileFlagA\" must be false, as task \"Wipe\" has it"},
        {"second switch", "profileFlagB", true, {}, "\"profileFlagB\" must be false, as task \"Wipe\" has it"},
        {"origin", "profileOrigin", 3, {},
         "\"profileOrigin\" must be 0, as task \"Wipe\" has it (an apply does not write it), not 3"},
        {"tag", "tag", "nightly", {},
         "\"tag\" must be \"\", as task \"Wipe\" has it (an apply does not write it), not \"nightly\""},
        {"a new task's tag", "tag", "nightly", {"--task", "WipeLaptops"},
         "\"tag\" must be \"\", as a new task has it (an apply does not write it), not \"nightly\""},
        {"name without --task", "name", "WipeLaptops", {},
         "\"name\" must be \"Wipe\", the task applied (a new task is named with --task NAME), not \"WipeLaptops\""},
        {"empty type", "type", "", {}, "\"type\" must be \"wipe\", the task type of Wipe (0x39a99fee), not \"\""},
    };
    const std::string before = compat_host_test::ReadFile(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value input = wipe;
        input[c.key] = c.value;
        ExpectRefused(ApplyTask("LocalTask", "Wipe", compat_host_test::JsonText(input), c.extra), before,
                      {"input ", c.fragment});
    }
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));

    // A new task takes the flags and the origin from the header, whatever its name says: the
    // task --task names is created.
    Json::Value input = wipe;
    input["profileFlags"] = 5;
    input["profileOrigin"] = 3;
    const compat_host_test::Outcome created =
        ApplyTask("LocalTask", "Wipe", compat_host_test::JsonText(input), {"--task", "WipeLaptops"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const Json::Value laptops = GetTask("LocalTask", "Wipe", {"--task", "WipeLaptops"});
    EXPECT_EQ(laptops["name"], "WipeLaptops");
    EXPECT_EQ(laptops["profileFlags"], 5);
    EXPECT_EQ(laptops["profileOrigin"], 3);
    // --help names the fields that an apply does not write.
    const compat_host_test::Outcome help = Run({"--help"});
    for (const char* key : {"tag", "profileFlagA", "profileFlags", "profileFlagB", "profileOrigin"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
    // The IOC scan task writes its tag into its settings.
    Json::Value ioc = GetTask("LocalTask", "IocScanTask");
    ioc["tag"] = "nightly";
    const compat_host_test::Outcome tagged = ApplyTask("LocalTask", "IocScanTask", compat_host_test::JsonText(ioc));
    EXPECT_EQ(tagged.exitCode, 0) << tagged.err;
}

}  // namespace
