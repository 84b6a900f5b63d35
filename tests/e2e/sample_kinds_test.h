#pragma once
// compat-host over kinds of the sample store that set values away from their defaults: get
// prints each value where the kind's table says, and applying what get printed reads back
// unchanged.
#include <json/writer.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compat_host_process.h"

namespace compat_host_test {

struct SampleKind {
    const char* type;
    const char* kind;
    // A value the filled profile sets away from its default, and where get prints it.
    std::vector<Json::Value> path;
    Json::Value value;
};

class SampleKindsTest : public CompatHostTest {
protected:
    void ExpectReadFilled(const std::vector<SampleKind>& kinds) const {
        for (const SampleKind& k : kinds) {
            SCOPED_TRACE(std::string(k.type) + " " + k.kind);
            const Json::Value settings = GetSettings(k.type, k.kind);
            ASSERT_TRUE(settings.isObject());
            Json::Value at = settings;
            for (const Json::Value& step : k.path) at = step.isString() ? at[step.asString()] : at[step.asUInt()];
            EXPECT_EQ(at, k.value);
        }
    }

    // Once per type and kind, however many values the table checks of it.
    void ExpectApplyWhatGetPrinted(const std::vector<SampleKind>& kinds) const {
        std::set<std::pair<std::string, std::string>> done;
        for (const SampleKind& k : kinds) {
            if (!done.emplace(k.type, k.kind).second) continue;
            SCOPED_TRACE(std::string(k.type) + " " + k.kind);
            const Json::Value settings = GetSettings(k.type, k.kind);
            ASSERT_TRUE(settings.isObject());
            EXPECT_EQ(ApplyThenGet(k.type, k.kind, Json::writeString(Json::StreamWriterBuilder(), settings)), settings);
        }
    }
};

}  // namespace compat_host_test
