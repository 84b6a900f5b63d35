// compat-host over the sample store's device-control profile and policy: get prints the filled
// structure with its flags, and applying what get printed reads back unchanged.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

// Turns a structure that get printed back into JSON text, the form in which ApplyThenGet takes its
// input.
std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}

TEST_F(CompatHostTest, TheDeviceControlSampleIsReadFilled) {
    // One set of expected values serves both sources, so the sample's policy and its profile have
    // to agree on every field checked below.
    for (const char* type : {"Policy", "WebApi"}) {
        SCOPED_TRACE(type);
        const Json::Value s = GetSettings(type, "DeviceControl");
        // Stops before the lookups: jsoncpp lets a const value be indexed by name only if it is an
        // object or null. In an object, a missing member reads as null, so it fails its own check.
        ASSERT_TRUE(s.isObject());
        EXPECT_EQ(s["busAccessRules"]["ZRPRSS_Val"].size(), 6u);
        EXPECT_TRUE(s["busAccessRules"]["ZRPRSS_Mnd"].asBool());
        EXPECT_EQ(s["busAccessRules"]["ZRPRSS_Val"][1]["verdict"], 5);
        const Json::Value& rule = s["deviceAccessRules"]["ZRPRSS_Val"][0];
        EXPECT_EQ(rule["attributes"][1]["principals"][0]["login"], "EXAMPLE\\backup");
        EXPECT_EQ(s["trustedDevices"]["ZRPRSS_Val"][0]["friendlyName"], "Encrypted backup drive");
        EXPECT_TRUE(s["trustedDevices"]["ZRPRSS_ValLck"].asBool());
        EXPECT_EQ(s["printerAdvancedSettings"]["trustedNetworkPrinters"]["ZRPRSS_Val"].size(), 1u);
        EXPECT_EQ(s["hidSettings"]["trustedHids"]["ZRPRSS_Val"][0]["deviceType"], 22);
        // Encryption 5 with authentication 12 stands for 21 networks in the oldest list.
        EXPECT_EQ(s["wirelessSettings"]["trustedNetworks"]["ZRPRSS_Val"].size(), 22u);
        // This list keeps one entry per network. In the oldest list above, one of the two becomes
        // 21 entries, which leaves one for the other: 21 + 1 = 22.
        EXPECT_EQ(s["wirelessSettings"]["trustedNetworksV3"]["ZRPRSS_Val"].size(), 2u);
        EXPECT_EQ(s["schedules"]["ZRPRSS_Val"][0]["name"], "Working hours");
        EXPECT_EQ(s["fileOperationsMonitoringSettings"]["minimumFileSize"]["ZRPRSS_Val"], 1048576);
        EXPECT_TRUE(s["blockMsg"]["ZRPRSS_ValLck"].asBool());
    }
}

TEST_F(CompatHostTest, TheDeviceControlSampleAppliesWhatGetPrinted) {
    const Json::Value settings = GetSettings("Policy", "DeviceControl");
    ASSERT_TRUE(settings.isObject());
    // Compares the whole structures as parsed values, so a field that apply drops or alters fails
    // here even if the test above never looks at it.
    EXPECT_EQ(ApplyThenGet("Policy", "DeviceControl", Text(settings)), settings);
}

}  // namespace
