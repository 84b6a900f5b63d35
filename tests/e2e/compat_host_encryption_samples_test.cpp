// compat-host over the sample store's file and disk encryption profiles: get prints the filled
// structure, and applying what get printed reads back unchanged.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

// One expected value in a filled profile. A kind may have several rows, and each row is checked
// after a get of its own.
struct EncryptionKind {
    const char* kind;
    // A value the filled profile sets away from its default, and where get prints it.
    std::vector<Json::Value> path;
    Json::Value value;
};

// In a path, a string names an object member and a number is an array index. The first row goes
// down to fileExtensions, enters its ZRPRSS_Val list and takes element 1, the second extension,
// which has to be "xlsx".
const std::vector<EncryptionKind>& Kinds() {
    static const std::vector<EncryptionKind> kinds = {
        {"FileEncryption", {"fixedDriveSettings", "encryptionRules", "fileExtensions", "ZRPRSS_Val", 1}, "xlsx"},
        {"FileEncryption", {"fixedDriveSettings", "encryptionRules", "predefinedFolders", "ZRPRSS_Val", 0}, 6},
        {"FileEncryption", {"fixedDriveSettings", "applicationRules", "ZRPRSS_Val", 0, "applications", 1}, "excel.exe"},
        {"DiskEncryption",
         {"tervaluneFdeFixedDisksSettings", "accountsGenerationSettings", "includeServiceAccount", "ZRPRSS_Val"},
         true},
        {"DiskEncryption", {"bitlockerFixedDisksSettings", "allowPasswordFailover", "ZRPRSS_Val"}, true},
        {"DiskEncryption", {"tervaluneFdeRemovableDisksSettings", "specificRules", "ZRPRSS_Val", 0, "deviceName"},
         "Backup disk"},
    };
    return kinds;
}

std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}

TEST_F(CompatHostTest, EncryptionSampleProfilesAreReadFilled) {
    for (const EncryptionKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        const Json::Value settings = GetSettings("WebApi", k.kind);
        ASSERT_TRUE(settings.isObject());
        // The walk needs a copy it may change: indexing a non-const Json::Value by a missing name
        // adds a null member. Each step then replaces the copy with the child it reached, so an
        // absent last member ends as null and fails the comparison, while settings stays as read.
        Json::Value at = settings;
        for (const Json::Value& step : k.path) at = step.isString() ? at[step.asString()] : at[step.asUInt()];
        EXPECT_EQ(at, k.value);
    }
}

TEST_F(CompatHostTest, EncryptionSampleProfilesApplyWhatGetPrinted) {
    for (const char* kind : {"FileEncryption", "DiskEncryption"}) {
        SCOPED_TRACE(kind);
        const Json::Value settings = GetSettings("WebApi", kind);
        ASSERT_TRUE(settings.isObject());
        // Covers every field of the profile, including those without a row in Kinds().
        EXPECT_EQ(ApplyThenGet("WebApi", kind, Text(settings)), settings);
    }
}

}  // namespace
