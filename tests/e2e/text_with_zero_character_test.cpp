// A compatible text that holds a zero character cannot be stored whole in a product string
// (which ends at its first zero, and so does every reader of the product's texts): the apply
// fails, says so in the converter's trace naming the product field (never the text), and every
// profile stays as it was. A table of fields checks the names; a sweep over every text of every
// kind and task, found through the descriptors, checks that none is stored or refused unnamed.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "host/profile_store/profile_store.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "host_contract/host_service_interfaces.h"
#include "kinds/supported_settings_entry.h"
#include "meta/container_accessor.h"
#include "meta/descriptors.h"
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
    // The product field the refusal names.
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
    {"Miscellaneous",
     0x1d3e35bd,
     SettingsType::Local,
     {{"proxy", 0}, {"serverAddress", 0}, {"ZRPRSS_Val", 0}},
     "ProxySettings.m_serverAddress"},
    {"Miscellaneous",
     0x1d3e35bd,
     SettingsType::Local,
     {{"syslogReports", 0}, {"primaryServer", 0}, {"ZRPRSS_Val", 0}},
     "ProductSyslogReportingSettings.m_primaryServer"},
    {"Exclusions",
     0x852d0287,
     SettingsType::Local,
     {{"scanExclusionsAndTrustedZone", 0}, {"scanExclusions", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"comment", 0}},
     "TrustedZoneExclusion.m_comment"},
    {"Exclusions",
     0x852d0287,
     SettingsType::Local,
     {{"scanExclusionsAndTrustedZone", 0},
      {"trustedApplications", 0},
      {"ZRPRSS_Val", 0},
      {nullptr, 0},
      {"filePath", 0}},
     "TrustedApplication.m_filePath"},
    {"MonitoredPorts",
     0x44e2b601,
     SettingsType::Local,
     {{"portsMonitoring", 0}, {"ports", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"description", 0}},
     "cTrafficMonitorPort.m_strDescription"},
    {"File_Monitoring",
     0x4b741d57,
     SettingsType::WebApi,
     {{"scanScope", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"path", 0}},
     "cScanObjectRecord.m_strObjPath"},
    {"DeviceControl",
     0x0aea3307,
     SettingsType::WebApi,
     {{"trustedDevices", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"friendlyName", 0}},
     "cDcTrustedDevice.m_strFriendlyName"},
    {"DeviceControl",
     0x0aea3307,
     SettingsType::WebApi,
     {{"trustedDevices", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"comment", 0}},
     "cDcTrustedDevice.m_strComment"},
    {"WebControl",
     0x63e770b7,
     SettingsType::WebApi,
     {{"denyMessageTemplate", 0}, {"ZRPRSS_Val", 0}},
     "cWebControlSettings.m_strDenyMessageTemplate"},
    {"WebControl",
     0x63e770b7,
     SettingsType::WebApi,
     {{"urlCategories", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"urls", 0}, {nullptr, 0}},
     "cWebControlUrlCategory.m_vecUrls[0]"},
    {"NdrConnector",
     0xd6003da1,
     SettingsType::WebApi,
     {{"ndrServers", 0}, {"ZRPRSS_Val", 0}, {nullptr, 0}, {"address", 0}},
     "ProductNdrServer.m_address"},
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
        EXPECT_TRUE(TracedSince(mark, std::string("The text for ") + row.productField + " holds a zero character"));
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

// Every text of every kind, found through the descriptors of the kind's structure, so that a text
// added later is swept as well: each is given a zero character in turn, and the apply must fail
// naming the product field (the refusal never repeats the text: it may be a password) and leave
// the kind as it was.
using Path = std::vector<Json::Value>;

std::string Where(const Path& path) {
    std::string where;
    for (const Json::Value& step : path)
        where += step.isString() ? "." + step.asString() : "[" + std::to_string(step.asUInt()) + "]";
    return where;
}

Json::Value* Place(Json::Value& root, const Path& path) {
    Json::Value* at = &root;
    for (const Json::Value& step : path) at = step.isString() ? &(*at)[step.asString()] : &(*at)[step.asUInt()];
    return at;
}

// The places of the texts in json, a structure described by d: a 16-bit or 8-bit text, and the
// first element of a list of texts (a path to its index 0 also when the list is empty: the sweep
// then gives the list one element). The elements of a list of structures are alike: the first
// stands for them all, unless each may be of its own type.
class TextPlaces {
public:
    explicit TextPlaces(const host::DescriptorRegistry& registry) : m_registry(registry) {}

    void Collect(const Json::Value& json, const zul::StructDescriptor* d, Path& at, std::vector<Path>& out) const {
        if (!d || !d->fields || !json.isObject()) return;
        namespace ff = zul::field_flags;
        namespace ft = zul::field_type;
        for (const zul::FieldDescriptor* f = d->fields; !f->IsEnd() && f->type != 0; ++f) {
            if (f->flags & ff::Base) {
                Collect(json, Nested(*f), at, out);
                continue;
            }
            if (!f->name || !json.isMember(f->name)) continue;
            const Json::Value& value = json[f->name];
            at.emplace_back(f->name);
            if ((f->flags & ff::KindNested) == ff::KindNested) {
                Collect(value, Nested(*f), at, out);
            } else if ((f->flags & ff::KindAnyStruct) == ff::KindAnyStruct) {
                if (f->flags & ff::Container) {
                    for (Json::ArrayIndex i = 0; value.isArray() && i < value.size(); ++i) {
                        at.emplace_back(i);
                        CollectAny(value[i], at, out);
                        at.pop_back();
                    }
                } else {
                    CollectAny(value, at, out);
                }
            } else if ((f->flags & ff::KindStructVector) == ff::KindStructVector) {
                if (value.isArray() && !value.empty()) {
                    at.emplace_back(0u);
                    Collect(value[0u], Element(*f), at, out);
                    at.pop_back();
                }
            } else if (f->flags & ff::Container) {
                if (f->type == ft::String16 || f->type == ft::String8) {
                    at.emplace_back(0u);
                    out.push_back(at);
                    at.pop_back();
                }
            } else if (f->type == ft::String16 || f->type == ft::String8) {
                out.push_back(at);
            }
            at.pop_back();
        }
    }

private:
    void CollectAny(const Json::Value& json, Path& at, std::vector<Path>& out) const {
        if (!json.isObject() || !json["serid"].isUInt()) return;
        at.emplace_back("value");
        Collect(json["value"], m_registry.Peek(json["serid"].asUInt()), at, out);
        at.pop_back();
    }
    const zul::StructDescriptor* Nested(const zul::FieldDescriptor& f) const {
        if (const zul::StructDescriptor* known = m_registry.Peek(f.type)) return known;
        const zul::TypeExtension* extension = f.typeExtension();
        return extension && extension->slot ? *extension->slot : nullptr;
    }
    const zul::StructDescriptor* Element(const zul::FieldDescriptor& f) const {
        if (const zul::StructDescriptor* known = m_registry.Peek(f.type)) return known;
        const zul::StructDescriptor* descriptor = nullptr;
        if (const zul::ContainerAccessor* accessor = f.containerAccessor()) accessor->GetElementDescriptor(&descriptor);
        return descriptor;
    }

    const host::DescriptorRegistry& m_registry;
};

// What a sweep found wrong at one place.
struct SweepFault {
    std::string where;
    std::string fault;
};

struct SweepResult {
    std::set<std::string> swept;
    std::vector<SweepFault> faults;
};

// Texts with a form of their own, refused by it before any product string is written.
const std::map<std::string, std::string>& OwnForms() {
    static const std::map<std::string, std::string> forms = {
        {".syslogReports.primaryPort.ZRPRSS_Val", "syslogReports.primaryPort must be a decimal number"},
        {".syslogReports.secondaryPort.ZRPRSS_Val", "syslogReports.secondaryPort must be a decimal number"},
    };
    return forms;
}

bool IsPassword(const Path& place) {
    for (const Json::Value& step : place) {
        if (!step.isString()) continue;
        std::string key = step.asString();
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key.find("password") != std::string::npos) return true;
    }
    return false;
}

// The kinds of the kinds table that a chain of settings (or of tasks) holds.
struct SweptKind {
    const char* name;
    std::uint32_t serid;
    bool local, policy, console, task;
};

std::vector<SweptKind> KindsOfTheTable(bool tasks) {
    static constexpr SweptKind kRows[] = {
#define PEX_SETTINGS_KIND(Converter, family, serid, l, p, lt, gt, c, form, conversion, classKey, name) \
    {name, serid, l != 0, p != 0, c != 0, lt != 0 || gt != 0},
#include "kinds/settings_kinds.def"
#undef PEX_SETTINGS_KIND
    };
    std::vector<SweptKind> kinds;
    std::set<std::string> seen;
    for (const SweptKind& k : kRows) {
        // The IOC scan task keeps its schedule and data in host services that this fixture does
        // not run; its header is the one every task shares.
        if (tasks && std::string(k.name) == "IocScanTask") continue;
        const bool held = tasks ? k.task : k.local || k.policy || k.console;
        if (held && seen.insert(k.name).second) kinds.push_back(k);
    }
    return kinds;
}

std::string KindName(const ::testing::TestParamInfo<SweptKind>& info) { return info.param.name; }

class EveryTextWithAZeroCharacterTest : public e2e::PolicyHostTest, public ::testing::WithParamInterface<SweptKind> {
protected:
    void SetUp() override {
        RegisterTaskDescriptors();
        LoadSampleStore();
        services.features->Install(pex::kBitLockerFeatureName);  // the disk protection task is offered only then
    }

    // Gives every text place of the JSON a zero character in turn (but the skipped ones); apply
    // applies a structure made from a JSON text, read reads the JSON back.
    SweepResult Sweep(const std::string& json, const zul::StructDescriptor* descriptor,
                      const std::set<std::string>& skipped,
                      const std::function<zul::result_t(const std::string&)>& apply,
                      const std::function<std::string()>& read) {
        const Json::Value before = compat_host_test::ParseJson(json);
        std::vector<Path> places;
        Path at;
        TextPlaces(*meta).Collect(before, descriptor, at, places);
        SweepResult result;
        const std::string head = "Zq7head";
        for (const Path& place : places) {
            const std::string where = Where(place);
            if (skipped.count(where)) continue;
            result.swept.insert(where);
            Json::Value given = before;
            Json::Value* text = Place(given, place);
            if (place.back().isUInt()) {
                // An element of a list of texts: the list gets one when it is empty.
                Json::Value& list = *Place(given, Path(place.begin(), place.end() - 1));
                if (list.empty()) list.append("");
                text = &list[0u];
            }
            *text = Json::Value(head + std::string(1, '\0') + "tail");
            const std::size_t mark = tracer->Lines().size();
            const zul::result_t rc = apply(Write(given));

            const auto form = OwnForms().find(where);
            const std::string refusal =
                form != OwnForms().end() ? form->second
                                         : "holds a zero character (U+0000) at position " + std::to_string(head.size());
            bool refusedAsItMust = false;
            bool echoed = false;
            std::string traced;
            const auto lines = tracer->Lines();
            for (std::size_t i = mark; i < lines.size(); ++i) {
                const std::string& line = lines[i].text;
                if (lines[i].level == 300) {
                    if (traced.empty()) traced = line;
                    const std::size_t named = form != OwnForms().end() ? 0 : line.find("The text for ");
                    if (named != std::string::npos && line.find(refusal, named) != std::string::npos)
                        refusedAsItMust = true;
                }
                // A failure's trace is what a user is shown: it never repeats the text. A
                // password shows at no level at all.
                if ((lines[i].level <= 500 || IsPassword(place)) && line.find(head) != std::string::npos) echoed = true;
            }
            // A text that the kind does not keep as given (another member stands for it) may
            // pass: nothing of it is stored.
            const bool changed = compat_host_test::ParseJson(read()) != before;
            if (rc == 0 && changed) result.faults.push_back({where, "the apply succeeded and stored it"});
            if (rc != 0 && !refusedAsItMust) result.faults.push_back({where, "refused as: " + traced});
            if (rc != 0 && changed) result.faults.push_back({where, "the refused apply changed the kind"});
            if (echoed) result.faults.push_back({where, "a trace line repeats the text"});
            if (changed) apply(Write(before));
        }
        return result;
    }

    static std::string Report(const std::vector<SweepFault>& faults) {
        std::string text;
        for (const SweepFault& f : faults) text += f.where + ": " + f.fault + "\n";
        return text;
    }
};

using EveryTextOfTheSettings = EveryTextWithAZeroCharacterTest;
using EveryTextOfTheTask = EveryTextWithAZeroCharacterTest;

// On the first settings source whose chain holds the kind (WebApi reads the Policy chain).
TEST_P(EveryTextOfTheSettings, IsRefusedNamingItsField) {
    const SweptKind& kind = GetParam();
    const SettingsType type = kind.local    ? SettingsType::Local
                              : kind.policy ? SettingsType::WebApi
                                            : SettingsType::Console;
    zul::anydescrptr_t read;
    ASSERT_EQ(Facade().GetSettings(kind.serid, read, type), 0u) << Failures();
    const SweepResult result = Sweep(
        Json(read), meta->Peek(kind.serid), {},
        [&](const std::string& text) {
            zul::anydescrptr_t in(meta->Peek(kind.serid), allocator.get());
            EXPECT_EQ(serializer->Deserialize(text, in), 0u);
            return Facade().ApplySettings(in, type);
        },
        [&] {
            zul::anydescrptr_t back;
            EXPECT_EQ(Facade().GetSettings(kind.serid, back, type), 0u);
            return Json(back);
        });
    EXPECT_TRUE(result.faults.empty()) << Report(result.faults);
}

// The task of the kind that the sample store holds, its header included.
TEST_P(EveryTextOfTheTask, IsRefusedNamingItsField) {
    const SweptKind& kind = GetParam();
    zul::types::vector_t<pex::SupportedSettingsEntry> supported;
    ASSERT_EQ(Facade().GetSupportedSettings(supported, SettingsType::LocalTask), 0u);
    std::string id;
    for (const pex::SupportedSettingsEntry& e : supported) {
        if (e.id != kind.serid || e.dependentProfiles.empty()) continue;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(kind.serid));
        const auto& profile = e.dependentProfiles[0];
        id = std::string(hex) + "@" + std::string(profile.type.data(), profile.type.size()) + "@" +
             std::string(profile.name.data(), profile.name.size());
    }
    ASSERT_FALSE(id.empty()) << "no task of the kind";
    SCOPED_TRACE(id);
    zul::anydescrptr_t read;
    ASSERT_EQ(Facade().GetTaskSettings(id.c_str(), read), 0u) << Failures();
    // The header's name and type say which task is meant (another value is another task), and
    // its tag only travels with the request: none of them is written.
    const SweepResult result = Sweep(
        Json(read), meta->Peek(read.GetSerId()), {".name", ".type", ".tag"},
        [&](const std::string& text) {
            zul::anydescrptr_t in(meta->Peek(read.GetSerId()), allocator.get());
            in.copy(read);
            EXPECT_EQ(serializer->Deserialize(text, in), 0u);
            return Facade().ApplyTaskSettings(id.c_str(), in);
        },
        [&] {
            zul::anydescrptr_t back;
            EXPECT_EQ(Facade().GetTaskSettings(id.c_str(), back), 0u);
            return Json(back);
        });
    for (const char* header : {".displayName", ".accountName", ".accountPassword"})
        EXPECT_TRUE(result.swept.count(header)) << header << " was not found in the task";
    EXPECT_TRUE(result.faults.empty()) << Report(result.faults);
}

// A task applied under a new name is made before its header is written: refused, it goes again.
TEST_F(TextWithZeroCharacterTest, ANewTaskWhoseHeaderIsRefusedIsNotLeftBehind) {
    RegisterTaskDescriptors();
    zul::anydescrptr_t read;
    ASSERT_EQ(facade->GetTaskSettings("39a99fee@wipe@Wipe", read), 0u) << Failures();
    Json::Value task = compat_host_test::ParseJson(Json(read));
    task["name"] = "FreshWipe";
    task["accountName"] = Json::Value(std::string("svc\0x", 5));
    zul::anydescrptr_t in(meta->Peek(read.GetSerId()), allocator.get());
    in.copy(read);
    ASSERT_EQ(serializer->Deserialize(Write(task), in), 0u);
    const std::size_t mark = Exceptions();
    EXPECT_NE(facade->ApplyTaskSettings("39a99fee@wipe@FreshWipe", in), 0u);
    EXPECT_TRUE(
        TracedSince(mark, "The text for Task::Header.accountName holds a zero character (U+0000) at position 3"));
    EXPECT_EQ(tm.Find("FreshWipe"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EveryTextOfTheSettings, ::testing::ValuesIn(KindsOfTheTable(false)), KindName);
INSTANTIATE_TEST_SUITE_P(EveryKind, EveryTextOfTheTask, ::testing::ValuesIn(KindsOfTheTable(true)), KindName);

}  // namespace
