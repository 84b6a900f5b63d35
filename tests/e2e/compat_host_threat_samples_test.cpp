// compat-host over the sample store's threat protection profiles and policies: get prints the filled
// structure, and applying what get printed reads back unchanged.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

struct ThreatKind {
    const char* type;
    const char* kind;
    // A value the filled profile sets away from its default, and where get prints it.
    std::vector<Json::Value> path;
    Json::Value value;
};

const std::vector<ThreatKind>& Kinds() {
    static const std::vector<ThreatKind> kinds = {
        {"Policy", "AMSI", {"workMode", "ZRPRSS_Val"}, 2},
        {"Policy", "CloudControl", {"servicesToBlock", "ZRPRSS_Val", 1}, 12},
        {"Policy", "AdaptiveAnomaliesControl", {"heuristicGroups", "ZRPRSS_Val", 0, "heuristics", 0, "action"}, 2},
        {"Policy", "BehaviorDetection", {"sfAntiCryptor", "blockSessionTimeout", "ZRPRSS_Val"}, 30},
        {"Local", "MonitoredPorts", {"portsMonitoring", "ports", "ZRPRSS_Val", 1, "port"}, 8080},
        {"Policy", "ids", {"excludesWithPorts", "ZRPRSS_Val", 0, "localPorts", 0, "end"}, 443},
    };
    return kinds;
}

std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}

TEST_F(CompatHostTest, ThreatSampleProfilesAreReadFilled) {
    for (const ThreatKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        const Json::Value settings = GetSettings(k.type, k.kind);
        ASSERT_TRUE(settings.isObject());
        Json::Value at = settings;
        for (const Json::Value& step : k.path) at = step.isString() ? at[step.asString()] : at[step.asUInt()];
        EXPECT_EQ(at, k.value);
    }
}

TEST_F(CompatHostTest, ThreatSampleProfilesApplyWhatGetPrinted) {
    for (const ThreatKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        const Json::Value settings = GetSettings(k.type, k.kind);
        ASSERT_TRUE(settings.isObject());
        EXPECT_EQ(ApplyThenGet(k.type, k.kind, Text(settings)), settings);
    }
}

}  // namespace
