// compat-host over the sample store's file, mail and web anti-virus and context scan policies:
// get prints the filled structure, an applied change is read back, a failed apply changes nothing.
#include <json/writer.h>

#include <functional>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;

// A setting of the compatible structure: its value and flags.
void ExpectSetting(const Json::Value& setting, const Json::Value& value, bool mandatory, bool locked,
                   const std::string& where) {
    // A constant Json::Value gives null for a missing key, and null reads as false through asBool.
    // A missing flag therefore passes where false is expected, while a missing setting is caught
    // by the value comparison.
    EXPECT_EQ(setting["ZRPRSS_Val"], value) << where;
    EXPECT_EQ(setting["ZRPRSS_Mnd"].asBool(), mandatory) << where;
    EXPECT_EQ(setting["ZRPRSS_ValLck"].asBool(), locked) << where;
}

// Expected lists go through the same parser as the output of get, so their numbers get the same
// jsoncpp types. That matters because the equality of Json::Value treats a signed and an unsigned
// number as different.
Json::Value J(const std::string& text) { return ParseJson(text); }

// One row drives the tests below: expectFilled checks what get prints from the untouched sample,
// change edits that same structure in place, and expectChanged checks it once it has been applied
// and read again. The failure test uses only the kind's name and makes its own edits.
struct ScanKind {
    const char* kind;
    const char* component;  // the policy's key in the store
    std::function<void(const Json::Value&)> expectFilled;
    std::function<void(Json::Value&)> change;
    std::function<void(const Json::Value&)> expectChanged;
};

// Built on the first call and then shared by reference, so the callbacks must keep no state
// between tests. AFailedScanApplyLeavesTheStoreAsItWas compares kind names as text, so renaming a
// mail or web row here means changing it there too.
const std::vector<ScanKind>& Kinds() {
    static const std::vector<ScanKind> kinds = {
        {"File_Monitoring", "oas",
         [](const Json::Value& s) {
             // The expected values are those of the bundled sample store, which SetUp puts in the
             // scratch directory. The rows mix the two flags on purpose of coverage: scanAction is
             // false and true, heuristicLevel true and false, so exchanged flags would fail.
             ExpectSetting(s["enabled"], true, true, true, "enabled");
             ExpectSetting(s["scanAction"], 1, false, true, "scanAction");
             ExpectSetting(s["scanMode"], 3, true, true, "scanMode");
             ExpectSetting(s["heuristicLevel"], 2, true, false, "heuristicLevel");
             ExpectSetting(s["sleepMode"]["schedule"]["to"], 120, true, false, "sleepMode.schedule.to");
             ExpectSetting(s["compoundFilesSettings"]["backgroundCheck"]["minFileSize"], 1024, true, false,
                           "backgroundCheck.minFileSize");
             ExpectSetting(s["scanScope"], J(R"([{"enabled": true, "type": 4, "path": "C:\\", "recursive": true,
                                  "noEnvExpand": false, "followSymLinks": true},
                                 {"enabled": false, "type": 9, "path": "D:\\data", "recursive": false,
                                  "noEnvExpand": true, "followSymLinks": false}])"),
                           false, true, "scanScope");
         },
         [](Json::Value& s) {
             // heuristicLevel only switches; the level written is heuristicOnlyLevel's.
             s["heuristicLevel"]["ZRPRSS_Val"] = 3;
             // Both levels get the same number because the test later compares the whole structure
             // read back with the one edited here.
             s["heuristicOnlyLevel"]["ZRPRSS_Val"] = 3;
             s["sleepMode"]["schedule"]["to"]["ZRPRSS_Val"] = 300;
             // Only the second entry changes. The first one must come back as it was, which the
             // comparison of whole structures covers.
             s["scanScope"]["ZRPRSS_Val"][1]["path"] = "E:\\shares";
             s["scanScope"]["ZRPRSS_Val"][1]["enabled"] = true;
         },
         [](const Json::Value& s) {
             // The flags expected here are those of the filled policy, since change touches
             // nothing but values: heuristicLevel goes from 2 to 3 and stays mandatory and
             // unlocked.
             ExpectSetting(s["heuristicLevel"], 3, true, false, "heuristicLevel");
             ExpectSetting(s["heuristicOnlyLevel"], 3, false, true, "heuristicOnlyLevel");
             ExpectSetting(s["sleepMode"]["schedule"]["to"], 300, true, false, "sleepMode.schedule.to");
             EXPECT_EQ(s["scanScope"]["ZRPRSS_Val"][1]["path"], "E:\\shares");
             EXPECT_EQ(s["scanScope"]["ZRPRSS_Val"][1]["enabled"], true);
         }},
        {"Mail_Monitoring", "mc",
         [](const Json::Value& s) {
             ExpectSetting(s["scanDirection"], 0, true, true, "scanDirection");
             ExpectSetting(s["outlookPluginSettings"]["scanOnSend"], true, false, true, "scanOnSend");
             ExpectSetting(s["compoundFilesSettings"]["timeLimits"]["maxTime"], 240, true, false, "maxTime");
             ExpectSetting(s["attachmentsFilterSettings"]["filterWildcards"],
                           J(R"([{"enabled": true, "wildcard": "*.exe"}, {"enabled": false, "wildcard": "*.doc"},
                                 {"enabled": false, "wildcard": "*.js"}])"),
                           true, false, "filterWildcards");
         },
         [](Json::Value& s) {
             // On a structure that can be modified, operator[] creates a key it does not find. A
             // misspelt name in a change callback therefore adds a member instead of failing at
             // that line.
             s["outlookPluginSettings"]["scanOnRead"]["ZRPRSS_Val"] = true;
             s["attachmentsFilterSettings"]["filterWildcards"]["ZRPRSS_Val"][2]["wildcard"] = "*.vbs";
         },
         [](const Json::Value& s) {
             ExpectSetting(s["outlookPluginSettings"]["scanOnRead"], true, false, true, "scanOnRead");
             EXPECT_EQ(s["attachmentsFilterSettings"]["filterWildcards"]["ZRPRSS_Val"][2]["wildcard"], "*.vbs");
         }},
        {"Web_Monitoring", "httpscan",
         [](const Json::Value& s) {
             ExpectSetting(s["enabled"], true, false, true, "enabled");
             ExpectSetting(s["webCheckerMode"], 2, false, false, "webCheckerMode");
             // The categories are not in numeric order, so this also checks that get keeps the
             // order of the list.
             ExpectSetting(s["tamveloSettings"]["contentCategories"], J("[26, 27, 1]"), true, false,
                           "contentCategories");
             ExpectSetting(s["trustedUrlSettings"]["urlList"],
                           J(R"([{"enabled": true, "address": "https://trusted.example"}])"), true, true, "urlList");
         },
         [](Json::Value& s) {
             // The new category goes to the end: [26, 27, 1] becomes [26, 27, 1, 2], and
             // expectChanged wants exactly that order.
             s["tamveloSettings"]["contentCategories"]["ZRPRSS_Val"].append(2);
             s["tamveloSettings"]["sitesBlackList"]["ZRPRSS_Val"][0]["enabled"] = true;
         },
         [](const Json::Value& s) {
             ExpectSetting(s["tamveloSettings"]["contentCategories"], J("[26, 27, 1, 2]"), true, false,
                           "contentCategories");
             EXPECT_EQ(s["tamveloSettings"]["sitesBlackList"]["ZRPRSS_Val"][0]["enabled"], true);
         }},
        {"Scan_ContextScan", "context_scan",
         [](const Json::Value& s) {
             ExpectSetting(s["forceAdvancedDisinfection"], true, true, true, "forceAdvancedDisinfection");
             ExpectSetting(s["compoundFilesSettings"]["installationPackagesScanMode"], 2, false, true,
                           "installationPackagesScanMode");
             ExpectSetting(s["timeLimits"]["maxTime"], 240, true, false, "timeLimits.maxTime");
         },
         [](Json::Value& s) {
             s["timeLimits"]["maxTime"]["ZRPRSS_Val"] = 60;
             s["useZenvik"]["ZRPRSS_Val"] = true;
         },
         [](const Json::Value& s) {
             ExpectSetting(s["timeLimits"]["maxTime"], 60, true, false, "timeLimits.maxTime");
             // Only the value is compared here; the flags of useZenvik are covered when the test
             // compares the whole structure.
             EXPECT_EQ(s["useZenvik"]["ZRPRSS_Val"], true);
         }},
    };
    return kinds;
}

// The default writer escapes characters beyond ASCII, unlike JsonText, which writes them as UTF-8.
// Both forms parse to the same value, so either suits an input file.
std::string Text(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

TEST_F(CompatHostTest, GetPrintsEachScanKindsFilledPolicy) {
    for (const ScanKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        const Json::Value settings = GetSettings("Policy", k.kind);
        // GetSettings returns null when get fails. Stopping here avoids a run of misleading
        // mismatches, but it also ends the loop, so later kinds are not tried.
        ASSERT_TRUE(settings.isObject());
        k.expectFilled(settings);
    }
}

TEST_F(CompatHostTest, AnAppliedScanStructureIsReadBackAndAppliesAsItIs) {
    for (const ScanKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        // The kinds share one scratch store for the whole loop, so what an earlier kind applied is
        // still in it when the next one is read.
        Json::Value settings = GetSettings("Policy", k.kind);
        // What get printed applies and reads back the same.
        EXPECT_EQ(ApplyThenGet("Policy", k.kind, Text(settings)), settings);
        // The edit comes after the unchanged round trip, and from here on settings is the expected
        // result of the second one.
        k.change(settings);
        const Json::Value changed = ApplyThenGet("Policy", k.kind, Text(settings));
        k.expectChanged(changed);
        // expectChanged has shown with fixed numbers that the edit took effect; this shows that no
        // other setting moved along with it.
        EXPECT_EQ(changed, settings);
    }
}

// Without its compound-flags object a file or context scan policy cannot take the structure; a
// mail direction or a web category that has no product value cannot be applied. The store stays
// byte for byte.
TEST_F(CompatHostTest, AFailedScanApplyLeavesTheStoreAsItWas) {
    Json::Value document = ParseJson(ReadFile(store));
    // Assigning a default Json::Value keeps the key and sets it to null. This is done once, before
    // the loop, and makes the File_Monitoring and Scan_ContextScan rows fail; get must still
    // succeed on such a store, because GetSettings checks its exit code.
    for (const char* component : {"oas", "context_scan"})
        document["policies"][component]["m_settings"]["value"]["m_compoundFlags"] = Json::Value();
    compat_host_test::WriteFile(store, Text(document));
    for (const ScanKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        Json::Value settings = GetSettings("Policy", k.kind);
        // The three valid categories stay in front, giving [26, 27, 1, 500], so a single bad entry
        // has to fail the whole apply.
        if (std::string(k.kind) == "Web_Monitoring")
            settings["tamveloSettings"]["contentCategories"]["ZRPRSS_Val"].append(500);
        if (std::string(k.kind) == "Mail_Monitoring") settings["scanDirection"]["ZRPRSS_Val"] = 7;
        // Read after get and just before apply, so the comparison covers the failed apply alone.
        const std::string before = ReadFile(store);
        ExpectRefused(ApplySettings("Policy", k.kind, Text(settings)), before,
                      {std::string("apply ") + k.kind, "for Policy failed: 0xa07f0001"});
    }
}

}  // namespace
