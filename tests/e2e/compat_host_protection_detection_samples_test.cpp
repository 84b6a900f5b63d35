// compat-host over the sample store's cloud reputation, sandbox, prevention, connector, cloud
// EDR, EDR and SIEM telemetry profiles, and the detection kinds of the Policy chain (log
// inspector, targeted-attack server, NDR connector, remediation engine, MDR, keyboard
// authorization, exploit prevention) as policies and as local profiles: get prints the filled
// structure, and applying what get printed reads back unchanged.
#include "sample_kinds_test.h"

namespace {

using compat_host_test::SampleKind;
using compat_host_test::SampleKindsTest;

const std::vector<SampleKind>& Kinds() {
    static const std::vector<SampleKind> kinds = {
        {"Local", "WIM", {"agreedWimMd5s", "ZRPRSS_Val", 1}, "7d793037a0760186574b0282f2f435e7"},
        {"Local", "WIM", {"settingsRevision", "ZRPRSS_Val"}, 3},
        {"Local",
         "Sandbox",
         {"standaloneSandboxSettings", "serverSettings", "serverAdress", "ZRPRSS_Val", 1, "host"},
         "sandbox-backup.example"},
        {"Local",
         "Sandbox",
         {"standaloneSandboxSettings", "serverSettings", "userAgent", "ZRPRSS_Val"},
         "endpoint-agent/1.0"},
        {"Local", "PreventionTask", {"rules", "ZRPRSS_Val", 0, "md5"}, "NoC3Mul6qTpj6l82J438cQ=="},
        {"Local",
         "PreventionTask",
         {"rules", "ZRPRSS_Val", 1, "sha256"},
         "CooNV7eRBJqIH8+0dhrWlcSSVFcI+Onytcg2SFmgH5M="},
        {"Local", "VemoConnector", {"vemoServers", "ZRPRSS_Val", 0, "address"}, "vemo.example"},
        {"Local",
         "VemoConnector",
         {"edrTelemetryExclusions", "ZRPRSS_Val", 0, "excludeRules"},
         "{\"rules\":[{\"process\":\"backup.exe\"}]}"},
        {"Local",
         "EdrZorvexCloud",
         {"cloudXdrSettings", "edrTelemetrySettings", "agreements", "ZRPRSS_Val", 0},
         "telemetry-agreement-1"},
        {"Local", "EdrZorvexCloud", {"cloudXdrSettings", "tunnelServer", "address", "ZRPRSS_Val"}, "tunnel.example"},
        {"Local", "Edr", {"enabledExtendedIocScan", "ZRPRSS_Val"}, true},
        {"Local", "SiemTelemetry", {"siemServers", "ZRPRSS_Val", 1, "protocol"}, 2},
        // The policies differ from the local profiles in the value checked, so each read shows
        // its source.
        {"Policy", "LogInspector", {"predefinedRules", "bruteForce", "countFailure", "ZRPRSS_Val"}, 3},
        {"WebApi", "LogInspector", {"predefinedRules", "bruteForce", "countFailure", "ZRPRSS_Val"}, 5},
        {"WebApi", "LogInspector", {"customRules", "rules", "ZRPRSS_Val", 0, "eventIds", 1}, 4771},
        {"WebApi",
         "LogInspector",
         {"predefinedRules", "networkLogonSession", "trustedIps", "ZRPRSS_Val", 1},
         "10.0.20.16"},
        {"Policy", "AntiAPT", {"ServerAddress", "ZRPRSS_Val"}, "apt-policy.example"},
        {"WebApi", "AntiAPT", {"ServerPort", "ZRPRSS_Val"}, 8443},
        {"Policy", "NdrConnector", {"timeout", "ZRPRSS_Val"}, 8000},
        {"WebApi", "NdrConnector", {"ndrServers", "ZRPRSS_Val", 1, "address"}, "ndr-backup.example"},
        {"WebApi", "NdrConnector", {"eventTransferSettings", "maximumNumberOfEventsInHour", "ZRPRSS_Val"}, 4000},
        {"Policy", "RemediationEngine", {"enabled", "ZRPRSS_Val"}, true},
        {"WebApi", "RemediationEngine", {"enabled", "ZRPRSS_Val"}, false},
        {"Policy", "MDR", {"configuration", "ZRPRSS_Val"}, "eyJ0ZW5hbnQiOiJzYW1wbGUtdGVuYW50IiwicmVnaW9uIjoiZXUifQ=="},
        {"WebApi", "MDR", {"enabled", "ZRPRSS_Val"}, true},
        {"Policy", "KeyboardAuthorization", {"usbDeviceAuthorizationMaxAttempts", "ZRPRSS_Val"}, 5},
        {"WebApi", "KeyboardAuthorization", {"usbDeviceAuthorizationTimeout", "ZRPRSS_Val"}, 30},
        {"Policy", "ExploitPrevention", {"action", "ZRPRSS_Val"}, 0},
        {"WebApi", "ExploitPrevention", {"action", "ZRPRSS_Val"}, 1},
    };
    return kinds;
}

TEST_F(SampleKindsTest, ProtectionAndDetectionSampleProfilesAreReadFilled) { ExpectReadFilled(Kinds()); }

TEST_F(SampleKindsTest, ProtectionAndDetectionSampleProfilesApplyWhatGetPrinted) { ExpectApplyWhatGetPrinted(Kinds()); }

}  // namespace
