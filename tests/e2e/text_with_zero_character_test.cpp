// A compatible text that holds a zero character cannot be stored whole in a product string
// (which ends at its first zero): the apply fails, says so in the converter's trace (naming the
// product field where the write knows its record), and every profile stays as it was. Before,
// the part before the zero was stored and the apply succeeded.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <sstream>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "host/profile_store/profile_store.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/zul_struct_to_json.h"
#include "policy_host_test.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::SettingsType;

// A member path inside the JSON of a kind: keys and array indexes.
struct Step {
    const char* key;  // null: the index
    Json::ArrayIndex index;
};

struct Row {
    const char* kind;
    std::uint32_t serid;
    SettingsType type;
    std::vector<Step> path;
    // The product field the refusal names; null where the write does not know its record.
    const char* productField;
};

Json::Value& At(Json::Value& root, const std::vector<Step>& path) {
    Json::Value* at = &root;
    for (const Step& step : path) at = step.key ? &(*at)[step.key] : &(*at)[step.index];
    return *at;
}

std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

class TextWithZeroCharacterTest : public e2e::PolicyHostTest {
protected:
    void SetUp() override {
        LoadSampleStore();
        facade = CreateFacade();
        ASSERT_NE(facade, nullptr);
    }

    Json::Value Read(const Row& row) {
        zul::anydescrptr_t out;
        EXPECT_EQ(facade->GetSettings(row.serid, out, row.type), 0u);
        const zul::string8_t text = meta::helpers::ToJson(Locator(), out);
        return compat_host_test::ParseJson(std::string(text.data(), text.size()));
    }
    zul::result_t Apply(const Row& row, const Json::Value& settings) {
        zul::anydescrptr_t in(meta->Peek(row.serid), allocator.get());
        EXPECT_EQ(serializer->Deserialize(Write(settings), in), 0u);
        return facade->ApplySettings(in, row.type);
    }
    std::size_t Exceptions() const { return tracer->Texts(300).size(); }
    // Whether a level-300 line from the first-th on holds text.
    bool TracedSince(std::size_t first, const std::string& text) const {
        const std::vector<std::string> lines = tracer->Texts(300);
        for (std::size_t i = first; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return true;
        return false;
    }
};

const Row kRows[] = {
    {"Miscellaneous", 0x1d3e35bd, SettingsType::Local, {{"proxy", 0}, {"serverAddress", 0}, {"ZRPRSS_Val", 0}},
     "ProxySettings.m_serverAddress"},
    {"Miscellaneous", 0x1d3e35bd, SettingsType::Local,
     {{"syslogReports", 0}, {"primaryServer", 0}, {"ZRPRSS_Val", 0}}, "ProductSyslogReportingSettings.m_primaryServer"},
    {"Exclusions", 0x852d0287, SettingsType::Local,
     {{"scanExclusionsAndTrustedZone", 0}, {"scanExclusions", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"comment", 0}},
     nullptr},
    {"Exclusions", 0x852d0287, SettingsType::Local,
     {{"scanExclusionsAndTrustedZone", 0}, {"trustedApplications", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0},
      {"filePath", 0}},
     nullptr},
    {"MonitoredPorts", 0x44e2b601, SettingsType::Local,
     {{"portsMonitoring", 0}, {"ports", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"description", 0}}, nullptr},
    {"DeviceControl", 0x0aea3307, SettingsType::WebApi,
     {{"trustedDevices", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"friendlyName", 0}}, nullptr},
    {"WebControl", 0x63e770b7, SettingsType::WebApi, {{"denyMessageTemplate", 0}, {"ZRPRSS_Val", 0}}, nullptr},
    {"WebControl", 0x63e770b7, SettingsType::WebApi,
     {{"urlCategories", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"urls", 0}, {nullptr, 0}}, nullptr},
};

TEST_F(TextWithZeroCharacterTest, ATextWithAZeroCharacterFailsTheApplyAndChangesNothing) {
    for (const Row& row : kRows) {
        std::string where = row.kind;
        for (const Step& step : row.path) where += step.key ? std::string(".") + step.key : "[0]";
        SCOPED_TRACE(where);
        const Json::Value before = Read(row);
        Json::Value changed = before;
        Json::Value& text = At(changed, row.path);
        ASSERT_TRUE(text.isString()) << Write(before);
        const std::string head = "head";
        text = Json::Value(std::string("head\0evil.example", 17));
        const std::size_t mark = Exceptions();
        EXPECT_NE(Apply(row, changed), 0u);
        EXPECT_TRUE(TracedSince(mark, "holds a zero character (U+0000) at position " + std::to_string(head.size()) +
                                          ", where a product string ends: it cannot be stored whole"));
        if (row.productField) {
            EXPECT_TRUE(TracedSince(mark, std::string("The text for ") + row.productField + " holds a zero character"));
        }
        EXPECT_EQ(Read(row), before) << "a refused apply changes nothing";

        // The same text without its zero is stored whole.
        text = Json::Value("headevil.example");
        EXPECT_EQ(Apply(row, changed), 0u);
        EXPECT_EQ(Read(row), changed);
    }
}

TEST_F(TextWithZeroCharacterTest, AZeroCharacterAtEitherEndIsRefusedToo) {
    const Row& row = kRows[0];
    const Json::Value before = Read(row);
    for (const std::string& value : {std::string("\0proxy", 6), std::string("proxy\0", 6), std::string(1, '\0')}) {
        Json::Value changed = before;
        At(changed, row.path) = Json::Value(value);
        EXPECT_NE(Apply(row, changed), 0u);
        EXPECT_EQ(Read(row), before);
    }
}

}  // namespace
