// compat-host over the sample store's threat protection policies: get prints the filled
// structure, and applying what get printed reads back unchanged.
#include <json/writer.h>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;

struct ThreatKind {
    const char* kind;
    const char* setting;  // one setting the filled profile sets away from its default
    Json::Value value;
};

const std::vector<ThreatKind>& Kinds() {
    static const std::vector<ThreatKind> kinds = {
        {"AMSI", "workMode", 2},
        {"CloudControl", "mode", 2},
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
        const Json::Value settings = GetSettings("Policy", k.kind);
        ASSERT_TRUE(settings.isObject());
        EXPECT_EQ(settings[k.setting]["ZRPRSS_Val"], k.value);
    }
}

TEST_F(CompatHostTest, ThreatSampleProfilesApplyWhatGetPrinted) {
    for (const ThreatKind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        const Json::Value settings = GetSettings("Policy", k.kind);
        ASSERT_TRUE(settings.isObject());
        EXPECT_EQ(ApplyThenGet("Policy", k.kind, Text(settings)), settings);
    }
}

}  // namespace
