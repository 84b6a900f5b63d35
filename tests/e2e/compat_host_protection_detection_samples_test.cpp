// compat-host over the sample store's cloud reputation, sandbox, prevention, connector, cloud
// EDR, EDR and SIEM telemetry profiles: get prints the filled structure, and applying what get
// printed reads back unchanged.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

struct SampleKind {
    const char* kind;
    // A value the sample profile sets away from its default, and where get prints it.
    std::vector<Json::Value> path;
    Json::Value value;
};

const std::vector<SampleKind>& Kinds() {
    static const std::vector<SampleKind> kinds = {
        {"WIM", {"agreedWimMd5s", "ZRPRSS_Val", 1}, "7d793037a0760186574b0282f2f435e7"},
        {"WIM", {"settingsRevision", "ZRPRSS_Val"}, 3},
        {"Sandbox", {"standaloneSandboxSettings", "serverSettings", "serverAdress", "ZRPRSS_Val", 1, "host"},
         "sandbox-backup.example"},
        {"Sandbox", {"standaloneSandboxSettings", "serverSettings", "userAgent", "ZRPRSS_Val"}, "endpoint-agent/1.0"},
        {"PreventionTask", {"rules", "ZRPRSS_Val", 0, "md5"}, "NoC3Mul6qTpj6l82J438cQ=="},
        {"PreventionTask", {"rules", "ZRPRSS_Val", 1, "sha256"}, "CooNV7eRBJqIH8+0dhrWlcSSVFcI+Onytcg2SFmgH5M="},
        {"VemoConnector", {"vemoServers", "ZRPRSS_Val", 0, "address"}, "vemo.example"},
        {"VemoConnector", {"edrTelemetryExclusions", "ZRPRSS_Val", 0, "excludeRules"},
         "{\"rules\":[{\"process\":\"backup.exe\"}]}"},
        {"EdrZorvexCloud", {"cloudXdrSettings", "edrTelemetrySettings", "agreements", "ZRPRSS_Val", 0},
         "telemetry-agreement-1"},
        {"EdrZorvexCloud", {"cloudXdrSettings", "tunnelServer", "address", "ZRPRSS_Val"}, "tunnel.example"},
        {"Edr", {"enabledExtendedIocScan", "ZRPRSS_Val"}, true},
        {"SiemTelemetry", {"siemServers", "ZRPRSS_Val", 1, "protocol"}, 2},
    };
    return kinds;
}

std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}

TEST_F(CompatHostTest, ProtectionAndDetectionSampleProfilesAreReadFilled) {
    for (const SampleKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        const Json::Value settings = GetSettings("Local", k.kind);
        ASSERT_TRUE(settings.isObject());
        Json::Value at = settings;
        for (const Json::Value& step : k.path) at = step.isString() ? at[step.asString()] : at[step.asUInt()];
        EXPECT_EQ(at, k.value);
    }
}

TEST_F(CompatHostTest, ProtectionAndDetectionSampleProfilesApplyWhatGetPrinted) {
    for (const char* kind : {"WIM", "Sandbox", "PreventionTask", "VemoConnector", "EdrZorvexCloud", "Edr",
                             "SiemTelemetry"}) {
        SCOPED_TRACE(kind);
        const Json::Value settings = GetSettings("Local", kind);
        ASSERT_TRUE(settings.isObject());
        EXPECT_EQ(ApplyThenGet("Local", kind, Text(settings)), settings);
    }
}

}  // namespace
