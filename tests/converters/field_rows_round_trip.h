#pragma once
// Read, apply, read again over a converter whose fields are rows: a structure whose every mapped
// field differs from the first reading, in its value and in its two flags, is applied and must
// read back exactly (values and flags). A row whose directions disagree, or that maps the wrong
// member, or that loses a flag, fails here.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "threat_scan_fixture.h"

namespace threat_test {

class FieldRowsRoundTripTest : public ThreatScanTest {
protected:
    // The kind's stored profile must exist before the call. Members named in keptDefault are the
    // kind's fields outside its rows (irregular code tested elsewhere) and may keep their value.
    template <class X>
    void ExpectRoundTrip(const typename X::Settings& distinct, const std::set<std::string>& keptDefault = {}) {
        const std::string first = Json<X>(Read<X>());
        const std::string wanted = Json<X>(distinct);
        std::vector<std::string> same;
        SameLeaves(Parse(first), Parse(wanted), "", keptDefault, same);
        for (const std::string& path : same) ADD_FAILURE() << path << " does not differ from the first reading";
        Apply<X>(distinct);
        EXPECT_EQ(Json<X>(Read<X>()), wanted);
    }

private:
    static Json::Value Parse(const std::string& text) {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value value;
        std::string errors;
        EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
        return value;
    }

    // The policy values (objects with a value and two flags) whose value or flag pair is the same
    // in both texts, by path.
    static void SameLeaves(const Json::Value& a, const Json::Value& b, const std::string& path,
                           const std::set<std::string>& keptDefault, std::vector<std::string>& out) {
        if (keptDefault.count(path)) return;
        if (a.isObject() && a.isMember("ZRPRSS_Val") && a.isMember("ZRPRSS_Mnd")) {
            if (a["ZRPRSS_Val"] == b["ZRPRSS_Val"]) out.push_back(path + " (value)");
            if (a["ZRPRSS_Mnd"] == b["ZRPRSS_Mnd"] && a["ZRPRSS_ValLck"] == b["ZRPRSS_ValLck"])
                out.push_back(path + " (flags)");
            return;
        }
        if (a.isObject()) {
            for (const std::string& key : a.getMemberNames())
                SameLeaves(a[key], b.get(key, Json::Value()), path.empty() ? key : path + "." + key, keptDefault, out);
        }
    }
};

}  // namespace threat_test
