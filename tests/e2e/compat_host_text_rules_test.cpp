// compat-host reads every JSON text by one set of text rules: well-formed UTF-8 only, no raw
// control character inside a string, escapes that form whole characters. A settings or task
// input, an export-list input, a list file or a store that breaks them is refused with one line
// naming the file, the line and column and the member; the store, the key file and the list file
// stay byte for byte as they were. Text that keeps the rules goes through whole.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "platform/private_file.h"

namespace {

namespace fs = std::filesystem;
using compat_host_test::CompatHostTest;
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

// The sample store's support text of the application settings, as the store and get write it.
constexpr char kSupportText[] = "\"Call the help desk\"";

// "Line L, Column C" of the byte at offset, as JsonCpp counts them (these texts end their lines
// with \n only).
std::string LineAndColumn(const std::string& text, std::size_t offset) {
    const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    const std::size_t column = offset - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    return "Line " + std::to_string(line) + ", Column " + std::to_string(column);
}

// A text with the first string that find names replaced by "<before><fault><after>", and the
// place of the fault in it.
struct Spoiled {
    std::string text;
    std::string place;  // "Line L, Column C"
};
Spoiled Spoil(const std::string& text, const std::string& find, const std::string& fault,
              const std::string& before = "ex", const std::string& after = "ample") {
    const std::size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    if (at == std::string::npos) return {text, ""};
    Spoiled out{text, ""};
    out.text.replace(at, find.size(), "\"" + before + fault + after + "\"");
    out.place = LineAndColumn(out.text, at + 1 + before.size());
    return out;
}

// A trusted device as get prints it, with its friendly name to spoil.
constexpr char kDevices[] =
    R"({"devices": [{"deviceType": 3, "friendlyName": "Encrypted backup drive", "hardwareId": "USBSTOR\\DISK&VEN_EXAMPLE&PROD_SAFE",)"
    R"( "vidPid": "VID_0951&PID_1666", "parentHardwareId": "", "comment": "issued to the backup team",)"
    R"( "principals": [{"sid": "AQIAAAAAAAUgAAAAIAIAAA==", "type": 2, "login": ""}]}]})";
constexpr char kFriendlyName[] = "\"Encrypted backup drive\"";

class CompatHostTextRulesTest : public CompatHostTest {
protected:
    void SetUp() override {
        CompatHostTest::SetUp();
        // A key file of the store's, to show that a refused run leaves it as it was; made as
        // compat-host makes one, readable by its owner only (a mode on Linux, an access list on
        // Windows).
        std::string reason;
        ASSERT_EQ(platform::private_file::Create(KeyFile().string(),
                                                 "compat-host key file 1\n" + std::string(64, 'a') + "\n", reason),
                  platform::private_file::CreateStatus::kCreated)
            << reason;
    }
};

// One refused run: the file it reads is written first (the store itself for a store row).
struct Row {
    std::string name;
    std::vector<std::string> args;
    fs::path file;
    std::string text;
    std::vector<std::string> fragments;
};

TEST_F(CompatHostTextRulesTest, EveryFileThatBreaksTheTextRulesIsRefusedNamingThePlace) {
    const std::string storeText = ReadFile(store);
    const std::string keyText = ReadFile(KeyFile());
    const Outcome misc = RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"});
    ASSERT_EQ(misc.exitCode, 0) << misc.err;
    const Outcome wipe = RunOnStore({"get", "--type", "LocalTask", "--kind", "Wipe"});
    ASSERT_EQ(wipe.exitCode, 0) << wipe.err;

    const fs::path input = dir / "input.json";
    const fs::path vectors = dir / "vectors.json";
    const fs::path listFile = dir / "devices.list";  // export-list must not make it
    const fs::path oldList = dir / "old.list";
    const std::string d = dir.string() + "/";
    const std::vector<std::string> applyMisc = {"apply", "--type", "Local", "--kind", "Miscellaneous", "--input",
                                                input.string()};
    const std::vector<std::string> getMisc = {"get", "--type", "Local", "--kind", "Miscellaneous"};
    const std::vector<std::string> exportDevices = {"export-list", "--list", "trusted-devices", "--input",
                                                    vectors.string(), "--file", listFile.string()};
    const std::vector<std::string> importDevices = {"import-list", "--list", "trusted-devices", "--file",
                                                    oldList.string()};
    const std::string misPath = "inside a string at \"support.description.ZRPRSS_Val\"";
    const std::string storePath =
        "inside a string at \"profiles.m_childProfiles.m_children[0].value.m_data.m_settings.value.m_supportInfo."
        "m_description\"";
    const std::string highThenA = "A lone surrogate escape (\\ud800)";
    const std::string lowAlone = "A lone surrogate escape (\\udc00)";
    const std::string notUtf8 = "Bytes that are not well-formed UTF-8";

    std::vector<Row> rows;
    auto add = [&](std::string name, std::vector<std::string> args, const fs::path& file, const Spoiled& spoiled,
                   const std::string& head, std::vector<std::string> more) {
        more.insert(more.begin(), head + ": not valid JSON: " + spoiled.place + " ");
        rows.push_back({std::move(name), std::move(args), file, spoiled.text, std::move(more)});
    };
    const std::string inputHead = "input " + input.string();
    const std::string storeHead = "store: " + store.string();
    // Settings inputs.
    add("input: a high surrogate escape before another escape", applyMisc, input,
        Spoil(misc.out, kSupportText, "\\ud800\\u0041"), inputHead, {highThenA + " " + misPath});
    add("input: a lone low surrogate escape", applyMisc, input, Spoil(misc.out, kSupportText, "\\udc00"), inputHead,
        {lowAlone + " " + misPath});
    add("input: a raw 0xFF byte", applyMisc, input, Spoil(misc.out, kSupportText, "\xff"), inputHead,
        {notUtf8 + " (0xff) " + misPath + "; the text must be UTF-8"});
    add("input: an overlong '/'", applyMisc, input, Spoil(misc.out, kSupportText, "\xc0\xaf"), inputHead,
        {notUtf8 + " (0xc0) " + misPath});
    add("input: a surrogate encoded in UTF-8", applyMisc, input, Spoil(misc.out, kSupportText, "\xed\xa0\x80"),
        inputHead, {notUtf8 + " (0xed) " + misPath});
    // A task input.
    add("task input: a high surrogate escape before another escape",
        {"apply", "--type", "LocalTask", "--kind", "Wipe", "--input", input.string()}, input,
        Spoil(wipe.out, "\"*.pst\"", "\\ud800\\u0041", "*.p", "st"), inputHead,
        {highThenA + " inside a string at \"settings.value.wipeScope.masks.ZRPRSS_Val[1]\""});
    // The store, which get read before as other characters (or printed as bytes that are not UTF-8).
    add("store: a raw 0xFF byte", getMisc, store, Spoil(storeText, kSupportText, "\xff"), storeHead,
        {notUtf8 + " (0xff) " + storePath});
    add("store: a raw U+0001", getMisc, store, Spoil(storeText, kSupportText, "\x01"), storeHead,
        {"A raw control character (U+0001) " + storePath + "; write it as an escape"});
    add("store: a lone low surrogate escape", getMisc, store, Spoil(storeText, kSupportText, "\\udc00"), storeHead,
        {lowAlone + " " + storePath});
    add("store: a high surrogate escape before another escape", getMisc, store,
        Spoil(storeText, kSupportText, "\\ud800\\u0041"), storeHead, {highThenA + " " + storePath});
    {
        // A section of a host service (the IOC data) is read by the same rules.
        std::string withSection = storeText;
        const std::size_t open = withSection.find('{');
        withSection.insert(open + 1, "\n  \"iocData\" : {\"Scan_IOC\" : \"0a\"},");
        add("store: a lone surrogate escape in the IOC data section", {"supported", "--type", "Local"}, store,
            Spoil(withSection, "\"0a\"", "\\udc00", "0a", ""), storeHead,
            {lowAlone + " inside a string at \"iocData.Scan_IOC\""});
    }
    // The lists: export-list's input and import-list's list file.
    add("export-list input: a raw 0xFF byte", exportDevices, vectors, Spoil(kDevices, kFriendlyName, "\xff"),
        "input " + vectors.string(), {notUtf8 + " (0xff) inside a string at \"devices[0].friendlyName\""});
    add("export-list input: a high surrogate escape before another escape", exportDevices, vectors,
        Spoil(kDevices, kFriendlyName, "\\ud800\\u0041"), "input " + vectors.string(),
        {highThenA + " inside a string at \"devices[0].friendlyName\""});
    const std::string list = "{\"format\": \"compat-host list file 1\", \"lists\": [{\"serid\": \"0xed5dc9b5\", "
                             "\"entries\": " +
                             ParseJson(kDevices)["devices"].toStyledString() + "}]}";
    add("list file: a raw 0xFF byte", importDevices, oldList, Spoil(list, kFriendlyName, "\xff"),
        "list file " + oldList.string(),
        {notUtf8 + " (0xff) inside a string at \"lists[0].entries[0].friendlyName\""});
    add("list file: a lone low surrogate escape", importDevices, oldList, Spoil(list, kFriendlyName, "\\udc00"),
        "list file " + oldList.string(), {lowAlone + " inside a string at \"lists[0].entries[0].friendlyName\""});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(row.file, row.text);
        std::vector<std::string> args = row.args;
        if (args[0] != "export-list" && args[0] != "import-list") {
            args.push_back("--store");
            args.push_back(store.string());
        }
        const Outcome o = Run(args);
        ExpectRefused(o, row.file == store ? row.text : storeText, row.fragments);
        EXPECT_EQ(ReadFile(row.file), row.text);
        EXPECT_EQ(ReadFile(KeyFile()), keyText);
        EXPECT_FALSE(fs::exists(listFile));
        WriteFile(store, storeText);
    }
}

// What keeps the rules goes through whole: characters beyond ASCII, raw or escaped, a pair of
// surrogate escapes, and escaped control characters apply, read back and round-trip a list file.
TEST_F(CompatHostTextRulesTest, WellFormedTextBeyondAsciiGoesThroughWhole) {
    const Outcome misc = RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"});
    ASSERT_EQ(misc.exitCode, 0) << misc.err;
    const std::string text = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \\u00e9\\ud83d\\ude00\\t";
    const std::string expected = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9\xf0\x9f\x98\x80\t";
    WriteFile(dir / "input.json", Spoil(misc.out, kSupportText, text, "", "").text);
    const Outcome applied =
        RunOnStore({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", (dir / "input.json").string()});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const Outcome read = RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(ParseJson(read.out)["support"]["description"]["ZRPRSS_Val"].asString(), expected);

    WriteFile(dir / "vectors.json", Spoil(kDevices, kFriendlyName, text, "", "").text);
    const fs::path file = dir / "devices.list";
    const Outcome exported = Run({"export-list", "--list", "trusted-devices", "--input",
                                  (dir / "vectors.json").string(), "--file", file.string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const Outcome imported = Run({"import-list", "--list", "trusted-devices", "--file", file.string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(ParseJson(imported.out)["devices"][0]["friendlyName"].asString(), expected);
}

}  // namespace
