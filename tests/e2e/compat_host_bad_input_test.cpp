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
        {"module missing", {"supported", "--type", "Local", "--module", d + "absent.so"}, 1,
         {"cannot load the module", "absent.so"}},
        {"module without the entry points", {"supported", "--type", "Local", "--module", "libm.so.6"}, 1,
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
