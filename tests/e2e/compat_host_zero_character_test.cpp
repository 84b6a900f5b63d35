// A text with a zero character, which no product string can hold whole, given to compat-host as
// a user gives it: the apply fails with exit code 1 and one line that names the product field
// (never the text: it may be a password), and neither the store nor the key file changes.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::ReadFile;

struct ZeroRow {
    const char* name;
    const char* type;
    const char* kind;
    std::vector<Json::Value> path;  // where get prints the text
    const char* field;              // the field the one line names
    bool bytes = false;             // a blob field: the text's bytes are given, as base64
};

bool IsTaskType(const std::string& type) { return type == "LocalTask" || type == "GroupTask"; }

Json::Value& At(Json::Value& root, const std::vector<Json::Value>& path) {
    Json::Value* at = &root;
    for (const Json::Value& step : path) at = step.isString() ? &(*at)[step.asString()] : &(*at)[step.asUInt()];
    return *at;
}

TEST_F(CompatHostTest, ATextWithAZeroCharacterIsRefusedNamingItsFieldAndNothingIsSaved) {
    const ZeroRow rows[] = {
        {"task account name", "LocalTask", "Wipe", {"accountName"}, "Task::Header.accountName"},
        {"task account password", "LocalTask", "Wipe", {"accountPassword"}, "Task::Header.accountPassword"},
        {"task display name", "LocalTask", "Wipe", {"displayName"}, "Task::Header.displayName"},
        {"wipe mask",
         "LocalTask",
         "Wipe",
         {"settings", "value", "wipeScope", "masks", "ZRPRSS_Val", 0},
         "ProductWipeScope.m_masks[0]"},
        {"program command line",
         "LocalTask",
         "RunProgram",
         {"settings", "value", "commandLine", "ZRPRSS_Val"},
         "ProductRunProgramTask.m_commandLine"},
        {"image of the process to kill",
         "LocalTask",
         "KillProcess",
         {"settings", "value", "image", "filePath", "ZRPRSS_Val"},
         "ProductKillProcessTask.m_image.path"},
        {"scan exclusion comment",
         "Local",
         "Exclusions",
         {"scanExclusionsAndTrustedZone", "scanExclusions", "ZRPRSS_Val", 0, "comment"},
         "TrustedZoneExclusion.m_comment"},
        {"file monitoring scan path",
         "Policy",
         "File_Monitoring",
         {"scanScope", "ZRPRSS_Val", 0, "path"},
         "cScanObjectRecord.m_strObjPath"},
        {"trusted device comment",
         "Policy",
         "DeviceControl",
         {"trustedDevices", "ZRPRSS_Val", 0, "comment"},
         "cDcTrustedDevice.m_strComment"},
        {"proxy password, given as its bytes",
         "Local",
         "Miscellaneous",
         {"proxy", "userPassword", "ZRPRSS_Val"},
         "ProductSettings.m_proxy.m_strProxyPassword",
         true},
    };

    // An unchanged apply first makes the key file, which every refused apply must keep as it is.
    std::map<std::pair<std::string, std::string>, Json::Value> read;
    read[{"Local", "Exclusions"}] = GetSettings("Local", "Exclusions");
    ASSERT_EQ(ApplySettings("Local", "Exclusions", JsonText(read[{"Local", "Exclusions"}])).exitCode, 0);
    const std::string storeBefore = ReadFile(store);
    const std::string keyBefore = ReadFile(KeyFile());
    ASSERT_FALSE(keyBefore.empty());

    for (const ZeroRow& row : rows) {
        SCOPED_TRACE(row.name);
        Json::Value& settings = read[{row.type, row.kind}];
        if (settings.isNull())
            settings = IsTaskType(row.type) ? GetTask(row.type, row.kind) : GetSettings(row.type, row.kind);
        Json::Value given = settings;
        Json::Value& text = At(given, row.path);
        ASSERT_TRUE(text.isString()) << JsonText(settings);
        // The bytes of "Zq7secret\0tail" for a blob field.
        text = row.bytes ? Json::Value("WnE3c2VjcmV0AHRhaWw=") : Json::Value(std::string("Zq7secret\0tail", 14));
        const compat_host_test::Outcome applied = IsTaskType(row.type)
                                                      ? ApplyTask(row.type, row.kind, JsonText(given))
                                                      : ApplySettings(row.type, row.kind, JsonText(given));
        ExpectRefused(applied, storeBefore,
                      {std::string("The text for ") + row.field +
                       " holds a zero character (U+0000) at position 9, where a product string ends"});
        EXPECT_EQ(applied.err.find("Zq7secret"), std::string::npos) << "the line repeats the text: " << applied.err;
        EXPECT_EQ(ReadFile(KeyFile()), keyBefore);
    }
}

}  // namespace
