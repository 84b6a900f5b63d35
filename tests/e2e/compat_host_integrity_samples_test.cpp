// compat-host over the sample store's integrity monitor and light agent profiles and policies: get
// prints the filled structure, and applying what get printed reads back unchanged. The file
// integrity monitor's policy reads the system integrity monitor's on-access rules.
#include "sample_kinds_test.h"

namespace {

using compat_host_test::SampleKind;
using compat_host_test::SampleKindsTest;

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

TEST_F(SampleKindsTest, IntegritySampleProfilesAreReadFilled) { ExpectReadFilled(Kinds()); }

TEST_F(SampleKindsTest, IntegritySampleProfilesApplyWhatGetPrinted) { ExpectApplyWhatGetPrinted(Kinds()); }

}  // namespace
