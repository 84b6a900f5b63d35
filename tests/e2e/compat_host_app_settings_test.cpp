// compat-host over the sample store's application settings (the "Product" profile and its
// "TrustedZoneTask" child): get prints the filled structure; applying is not built yet.
#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

TEST_F(CompatHostTest, GetPrintsTheSampleApplicationSettings) {
    const Json::Value s = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(s.isObject());
    const auto value = [](const Json::Value& setting) { return setting["ZRPRSS_Val"]; };
    EXPECT_EQ(value(s["operatingMode"]["runAtSystemStartup"]), true);
    EXPECT_EQ(value(s["selfDefense"]["enableSelfDefence"]), true);
    EXPECT_EQ(value(s["performance"]["enableBatterySafeMode"]), true);
    EXPECT_EQ(value(s["performance"]["cpuUpperLimit"]), 50);
    EXPECT_EQ(value(s["proxy"]["serverAddress"]), "proxy.example.org");
    EXPECT_EQ(value(s["proxy"]["authenticationType"]), 1);
    EXPECT_EQ(value(s["proxy"]["authenticationTypeEx"]), 4);
    EXPECT_EQ(value(s["syslogReports"]["primaryServer"]), "10.0.0.5");
    EXPECT_EQ(value(s["syslogReports"]["primaryPort"]), "514");
    EXPECT_EQ(value(s["reports"]["limitMaxStorePeriod"]["period"]), 30);
    EXPECT_EQ(value(s["backupStorage"]["limitMaxStorePeriod"]["enabled"]), true);
    EXPECT_EQ(value(s["userInteraction"]["enableLocalInterface"]), true);
    EXPECT_EQ(value(s["notifications"]["presetType"]), 2);
    EXPECT_EQ(value(s["notifications"]["email"]["enabled"]), true);
    EXPECT_EQ(value(s["notifications"]["email"]["smtpServer"]), "smtp.example.org");
    const Json::Value critical = value(s["notifications"]["preset"]["fileMonitoring"]["critical"]);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_EQ(critical[0]["id"], 302);
    EXPECT_EQ(critical[0]["sendEmail"], true);
    EXPECT_EQ(value(s["notifications"]["defaultPreset"]["networkThreatProtection"]["critical"]).size(), 1u);
    EXPECT_EQ(value(s["warnings"]["rebootRequired"]), true);
    EXPECT_EQ(value(s["passwordProtection"]["login"]), "admin");
    EXPECT_EQ(value(s["passwordProtection"]["areas"]["exitPolicy"]), true);
    EXPECT_EQ(value(s["support"]["links"]).size(), 1u);
    EXPECT_EQ(value(s["removableDrivesScan"]["onConnectScanAction"]), 2);
    EXPECT_EQ(value(s["quarantineStorage"]["quarantineLimitMB"]), 500);
    EXPECT_EQ(value(s["taskControl"]["allowLocalTasks"]), true);
}

}  // namespace
