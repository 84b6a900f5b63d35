// compat-host over the sample store's trusted zone (the "Product", "TrustedZoneTask" and
// "ApplicationManager" local profiles): get prints the filled structure, what get printed applies
// as it is, an applied change is read back, and a failed apply leaves the store as it was.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;

std::string Text(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

void ExpectSetting(const Json::Value& setting, const Json::Value& value, bool mandatory, bool locked,
                   const std::string& where) {
    EXPECT_EQ(setting["ZRPRSS_Val"], value) << where;
    EXPECT_EQ(setting["ZRPRSS_Mnd"].asBool(), mandatory) << where;
    EXPECT_EQ(setting["ZRPRSS_ValLck"].asBool(), locked) << where;
}

TEST_F(CompatHostTest, GetPrintsTheSampleTrustedZone) {
    const Json::Value s = GetSettings("Local", "Exclusions");
    ASSERT_TRUE(s.isObject());
    ExpectSetting(s["threats"]["trojans"], true, false, true, "trojans");
    ExpectSetting(s["threats"]["stalkerware"], false, false, false, "stalkerware");
    const Json::Value& z = s["scanExclusionsAndTrustedZone"];
    EXPECT_TRUE(z["scanExclusions"]["ZRPRSS_Mnd"].asBool());
    ASSERT_EQ(z["scanExclusions"]["ZRPRSS_Val"].size(), 2u);
    EXPECT_EQ(z["scanExclusions"]["ZRPRSS_Val"][0]["objectMask"]["objectPath"], "C:\\temp");
    EXPECT_EQ(z["scanExclusions"]["ZRPRSS_Val"][1]["enabled"], false);
    // Local exclusions are shown disabled while their use is not allowed.
    ASSERT_EQ(z["localScanExclusions"]["ZRPRSS_Val"].size(), 1u);
    EXPECT_EQ(z["localScanExclusions"]["ZRPRSS_Val"][0]["enabled"], false);
    ASSERT_EQ(z["trustedApplications"]["ZRPRSS_Val"].size(), 1u);
    EXPECT_EQ(z["trustedApplications"]["ZRPRSS_Val"][0]["filePath"], "C:\\Program Files\\Backup\\agent.exe");
    ASSERT_EQ(z["trustedApplicationsWithHash"]["ZRPRSS_Val"].size(), 1u);
    EXPECT_EQ(z["trustedApplicationsWithHash"]["ZRPRSS_Val"][0]["excludeNet"]["hosts"][0]["zoneIPv6"], "");
    // The group stands in both product lists and reads once.
    ASSERT_EQ(z["exclusionGroups"]["ZRPRSS_Val"].size(), 1u);
    EXPECT_EQ(z["exclusionGroups"]["ZRPRSS_Val"][0]["name"], "build servers");
    ExpectSetting(z["certificateStorage"]["name"], "Root", false, false, "certificateStorage.name");
    const Json::Value& file = z["edrExclusionsSettings"]["fileRules"]["ZRPRSS_Val"];
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0]["ruleName"], "build outputs");
    EXPECT_EQ(file[0]["file"]["md5"], "Cv8=");  // the bytes 0a ff
    const Json::Value& process = z["edrExclusionsSettings"]["processRules"]["rules"]["ZRPRSS_Val"];
    ASSERT_EQ(process.size(), 1u);
    EXPECT_EQ(process[0]["process"]["path"], "C:\\Tools\\indexer.exe");
}

TEST_F(CompatHostTest, AnAppliedTrustedZoneIsReadBackAndAppliesAsItIs) {
    Json::Value s = GetSettings("Local", "Exclusions");
    ASSERT_TRUE(s.isObject());
    EXPECT_EQ(ApplyThenGet("Local", "Exclusions", Text(s)), s);

    Json::Value& z = s["scanExclusionsAndTrustedZone"];
    z["scanExclusions"]["ZRPRSS_Val"][1]["enabled"] = true;
    z["scanExclusions"]["ZRPRSS_Val"][1]["objectMask"]["objectPath"] = "E:\\archive";
    z["certificateStorage"]["name"]["ZRPRSS_Val"] = "TrustedPublisher";
    z["edrExclusionsSettings"]["fileRules"]["ZRPRSS_Val"][0]["ruleName"] = "renamed";
    s["threats"]["adware"]["ZRPRSS_Val"] = false;
    const Json::Value changed = ApplyThenGet("Local", "Exclusions", Text(s));
    EXPECT_EQ(changed, s);
    const Json::Value& c = changed["scanExclusionsAndTrustedZone"];
    EXPECT_EQ(c["scanExclusions"]["ZRPRSS_Val"][1]["objectMask"]["objectPath"], "E:\\archive");
    EXPECT_EQ(c["certificateStorage"]["name"]["ZRPRSS_Val"], "TrustedPublisher");
    EXPECT_EQ(c["edrExclusionsSettings"]["fileRules"]["ZRPRSS_Val"][0]["ruleName"], "renamed");
    // The store keeps the applications' hosts as their texts, ports included: the applications
    // were not changed.
    const Json::Value document = ParseJson(ReadFile(store));
    const Json::Value& product = document["profiles"]["m_childProfiles"]["m_children"][0]["value"];
    const Json::Value* zone = nullptr;
    for (const Json::Value& child : product["m_childProfiles"]["m_children"])
        if (child["value"]["m_name"] == "TrustedZoneTask") zone = &child["value"];
    ASSERT_NE(zone, nullptr);
    const Json::Value& apps = (*zone)["m_data"]["m_settings"]["value"]["m_trustedApplications"];
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0]["m_hosts"], ParseJson(R"(["10.0.0.1:443"])"));
    EXPECT_EQ(apps[1]["m_hosts"], ParseJson(R"(["[fe80::1]:8080"])"));
}

// An EDR rule's enumeration beyond its range fails the apply; nothing of the three profiles is
// written.
TEST_F(CompatHostTest, AFailedTrustedZoneApplyLeavesTheStoreAsItWas) {
    Json::Value s = GetSettings("Local", "Exclusions");
    ASSERT_TRUE(s.isObject());
    s["scanExclusionsAndTrustedZone"]["scanExclusions"]["ZRPRSS_Val"][0]["objectMask"]["objectPath"] = "F:\\x";
    s["scanExclusionsAndTrustedZone"]["edrExclusionsSettings"]["fileRules"]["ZRPRSS_Val"][0]["operationType"] = 999;
    const std::string before = ReadFile(store);
    ExpectRefused(ApplySettings("Local", "Exclusions", Text(s)), before,
                  {"apply Exclusions (0x852d0287)", "for Local failed: 0xa07f0001"});
    EXPECT_EQ(GetSettings("Local", "Exclusions")["scanExclusionsAndTrustedZone"]["scanExclusions"]["ZRPRSS_Val"][0]
                         ["objectMask"]["objectPath"],
              "C:\\temp");
}

}  // namespace
