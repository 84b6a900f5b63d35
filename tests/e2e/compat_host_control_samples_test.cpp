// compat-host over the sample store's application control and web control policies: get prints
// the filled structure (the allow list split into plain and predefined rules, content categories
// through their table), and applying what get printed reads back unchanged.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}

TEST_F(CompatHostTest, ApplicationControlSampleSplitsItsAllowList) {
    const Json::Value s = GetSettings("Policy", "EntAppControl");
    ASSERT_TRUE(s.isObject());
    const Json::Value& allow = s["whiteListRules"]["ZRPRSS_Val"];
    ASSERT_EQ(allow.size(), 2u);
    EXPECT_EQ(allow[0]["name"], "Operating system");
    EXPECT_EQ(allow[1]["name"], "Build tools for developers");
    ASSERT_EQ(allow[1]["allowPrincipals"].size(), 2u);
    EXPECT_EQ(allow[1]["allowPrincipals"][1]["login"], "builder");
    const Json::Value& predefined = s["predefinedWhiteListRules"]["ZRPRSS_Val"];
    ASSERT_EQ(predefined.size(), 1u);
    EXPECT_EQ(predefined[0]["category"]["name"], "Office suite");
    EXPECT_EQ(predefined[0]["category"]["criteria"][0]["fileInfo"]["vendor"], "Example Office Ltd");
    ASSERT_EQ(s["customCategories"]["ZRPRSS_Val"].size(), 1u);
    EXPECT_EQ(s["customCategories"]["ZRPRSS_Val"][0]["name"], "Build tools");
    EXPECT_EQ(s["id"]["ZRPRSS_Val"], 4242);
    EXPECT_EQ(s["moduleControl"]["ZRPRSS_Val"], 2);
}

TEST_F(CompatHostTest, WebControlSampleReadsItsRulesThroughTheTables) {
    const Json::Value s = GetSettings("Policy", "WebControl");
    ASSERT_TRUE(s.isObject());
    const Json::Value& rules = s["rules"]["ZRPRSS_Val"];
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]["verdict"], 2);
    ASSERT_EQ(rules[0]["contentCategories"].size(), 3u);
    EXPECT_EQ(rules[0]["contentCategories"][1], 25);
    EXPECT_EQ(rules[0]["contentCategories"][2], 30);
    EXPECT_EQ(rules[1]["principals"][0]["login"], "intern");
    EXPECT_EQ(rules[1]["scheduleId"], 2);
    ASSERT_EQ(s["schedules"]["ZRPRSS_Val"].size(), 1u);
    EXPECT_EQ(s["schedules"]["ZRPRSS_Val"][0]["name"], "Working hours");
    EXPECT_EQ(s["breakActiveConnections"]["ZRPRSS_Val"], false);
    EXPECT_EQ(s["advancedSettings"]["enableWebSessionMonitor"]["ZRPRSS_Val"], true);
}

// The profiles hold the same records as the policies, so both sources read alike.
TEST_F(CompatHostTest, ControlSamplesApplyWhatGetPrinted) {
    for (const char* type : {"Policy", "WebApi"}) {
        for (const char* kind : {"EntAppControl", "WebControl"}) {
            SCOPED_TRACE(std::string(type) + " " + kind);
            const Json::Value settings = GetSettings(type, kind);
            ASSERT_TRUE(settings.isObject());
            EXPECT_EQ(ApplyThenGet(type, kind, Text(settings)), settings);
        }
    }
    EXPECT_EQ(GetSettings("WebApi", "EntAppControl"), GetSettings("Policy", "EntAppControl"));
}

}  // namespace
