// compat-host over the sample store's integrity monitor and light agent profiles and policies: get
// prints the filled structure, and applying what get printed reads back unchanged. The file
// integrity monitor's policy reads the system integrity monitor's on-access rules.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

struct SampleKind {
    const char* type;
    const char* kind;
    // A value the filled profile sets away from its default, and where get prints it.
    std::vector<Json::Value> path;
    Json::Value value;
};

const std::vector<SampleKind>& Kinds() {
    static const std::vector<SampleKind> kinds = {
        {"Policy", "SystemIntegrityMonitor", {"monitoringMode", "ZRPRSS_Val"}, 1},
        {"WebApi",
         "SystemIntegrityMonitor",
         {"onAccessScope", "fileAndRegistryMonitoringSettings", "rules", "ZRPRSS_Val", 0, "registryMonitoringScope",
          "includes", 0, "valueName"},
         "Shell"},
        {"Policy", "FileIntegrityMonitor", {"rules", "ZRPRSS_Val", 0, "id"}, "sim-system"},
        {"WebApi", "FileIntegrityMonitor", {"rules", "ZRPRSS_Val", 0, "exclusions", 0}, "C:\\Windows\\System32\\LogFiles"},
        {"Policy", "PLAVO", {"certificateChain", "ZRPRSS_Val", 1, "certificate"}, "MIICIjAN"},
        {"WebApi", "PLAVO", {"svmSelectionPath", "ZRPRSS_Val"}, 2},
    };
    return kinds;
}

std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}

TEST_F(CompatHostTest, IntegritySampleProfilesAreReadFilled) {
    for (const SampleKind& k : Kinds()) {
        SCOPED_TRACE(std::string(k.type) + " " + k.kind);
        const Json::Value settings = GetSettings(k.type, k.kind);
        ASSERT_TRUE(settings.isObject());
        Json::Value at = settings;
        for (const Json::Value& step : k.path) at = step.isString() ? at[step.asString()] : at[step.asUInt()];
        EXPECT_EQ(at, k.value);
    }
}

TEST_F(CompatHostTest, IntegritySampleProfilesApplyWhatGetPrinted) {
    for (const SampleKind& k : Kinds()) {
        SCOPED_TRACE(std::string(k.type) + " " + k.kind);
        const Json::Value settings = GetSettings(k.type, k.kind);
        ASSERT_TRUE(settings.isObject());
        EXPECT_EQ(ApplyThenGet(k.type, k.kind, Text(settings)), settings);
    }
}

}  // namespace
