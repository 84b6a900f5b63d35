// Every kind of the kinds table, on every settings source whose chain holds it, through
// compat-host as a user runs it over a copy of the sample store: get, apply that output
// unchanged, get again in a new process. Both reads are equal, and the unchanged apply leaves
// every product record of the store (profiles, policies, profile storages) as it was. The cases
// come from the kinds table itself, so a new kind is swept as soon as its row exists.
#include <json/writer.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compat_host_process.h"
#include "host/profile_store/profile_store.h"
#include "host/profile_store/store_records.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

struct KindCase {
    std::string kind;
    std::string type;
};

// One case per kind and settings source whose chain holds it. WebApi and UI read the Policy
// chain; the task sources are served by the task verbs, not by get and apply.
std::vector<KindCase> Cases() {
    struct Row {
        const char* name;
        int local;
        int policy;
        int console;
    };
    static constexpr Row kRows[] = {
#define PEX_SETTINGS_KIND(Converter, family, serid, l, p, lt, gt, c, form, conversion, classKey, name) {name, l, p, c},
#include "kinds/settings_kinds.def"
#undef PEX_SETTINGS_KIND
    };
    std::vector<KindCase> cases;
    std::set<std::pair<std::string, std::string>> seen;
    auto add = [&](const char* kind, const char* type) {
        if (seen.emplace(kind, type).second) cases.push_back({kind, type});
    };
    for (const Row& row : kRows) {
        if (row.local) add(row.name, "Local");
        if (row.policy) {
            add(row.name, "Policy");
            add(row.name, "WebApi");
            add(row.name, "UI");
        }
        if (row.console) add(row.name, "Console");
    }
    return cases;
}

// Cases that fail for a fault mended elsewhere, with the reason.
const std::map<std::pair<std::string, std::string>, std::string>& KnownElsewhere() {
    static const std::map<std::pair<std::string, std::string>, std::string> known = {
    };
    return known;
}

// Kinds whose first unchanged apply rewrites records of the sample store although both reads
// are equal: the converter writes the product record in its own form (a value the read does
// not show is dropped or a value is rebuilt from what the read shows). For these the records
// must hold still from the second unchanged apply on.
const std::map<std::string, std::string>& RewrittenByTheFirstApply() {
    static const std::map<std::string, std::string> rewritten = {
        {"Miscellaneous",
         "judged: two values the compatible structure has no place for are fixed by the apply: the password "
         "protection record is rebuilt from its defaults, whose last value is 1, and the last warning flag is always "
         "written 1 (the product's meaning of either is not known, so neither is kept from the store)"},
        {"File_Monitoring",
         "judged: a scan object's predefined mark m_bTypeFlag follows the object type, which the compatible scan "
         "object carries: the apply sets it for the flagged types, so a stored mark that disagrees with its type "
         "(the sample's 0 on types 8 and 33) cannot survive; one that agrees does"},
        {"Scan_Objects",
         "judged: on a Console storage (no task) the apply writes the profile's level from the preset its settings "
         "match, else 1 (custom), with the scan filter's flags in the profile's mandatory word (the compatible "
         "structure has no level; the sample's level 0 does not match its settings), the storage adds the "
         "local-save bit 0x20 to m_mask, one compatible flag pair stands for several product switches (plain mail "
         "with the mail bases, the try-delete pair with the scan action, the compound flags, the script emulation "
         "pair) and the apply gives each the same flags, and the predefined mark follows the object type"},
        {"UpdaterTaskName",
         "judged: the storage's save hook of the updater profile keeps the update's group record in the profile's "
         "storage and writes a fresh own record (no sources, the settings id of that record, the schedule's time "
         "stamp the time of the save); the values read back from the group record unchanged"},
    };
    return rewritten;
}

// The store's records in the form a save writes them: the file loaded into a fresh host and
// formatted again, so that a hand-written store (which names only what it sets) compares with a
// saved one field for field.
Json::Value SavedForm(const std::string& text) {
    struct Host {
        host::ScopedGRoot bind{&root};
        host::TesselRoot root;
        host::TesselTaskManager tm{root};
        host::storage::PolicyTaskManager policies{tm};
    } h;
    host::profile_store::RegisterStoreRecords(h.root);
    host::profile_store::ProfileStore store;
    store.LoadText(text, h.tm, "store", &h.policies);
    return ParseJson(store.Format(h.tm, &h.policies));
}

// Where two saved forms differ (the first few paths), for the failure message.
void Differences(const Json::Value& a, const Json::Value& b, const std::string& path, std::vector<std::string>& out) {
    if (out.size() >= 8) return;
    if (a.type() != b.type()) {
        out.push_back(path + ": " + a.toStyledString() + " -> " + b.toStyledString());
        return;
    }
    if (a.isObject()) {
        std::set<std::string> keys;
        for (const std::string& k : a.getMemberNames()) keys.insert(k);
        for (const std::string& k : b.getMemberNames()) keys.insert(k);
        for (const std::string& k : keys) Differences(a.get(k, Json::Value()), b.get(k, Json::Value()), path + "." + k, out);
    } else if (a.isArray()) {
        if (a.size() != b.size()) {
            out.push_back(path + ": " + std::to_string(a.size()) + " elements -> " + std::to_string(b.size()));
            return;
        }
        for (Json::ArrayIndex i = 0; i < a.size(); ++i)
            Differences(a[i], b[i], path + "[" + std::to_string(i) + "]", out);
    } else if (a != b) {
        Json::StreamWriterBuilder w;
        w["indentation"] = "";
        out.push_back(path + ": " + Json::writeString(w, a) + " -> " + Json::writeString(w, b));
    }
}

// A field that every save writes anew, by kind: the updater's save hook stamps the profile's own
// record with the time of the save (the user's values are in the storage's group record).
const std::map<std::string, std::string>& StampedOnEverySave() {
    static const std::map<std::string, std::string> stamped = {
        {"UpdaterTaskName", ".m_data.m_settings.value.m_schedule.m_timeStamp: "},
    };
    return stamped;
}

class EveryKindTest : public CompatHostTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EveryKindTest, UnchangedApplyKeepsTheReadAndEveryStoredRecord) {
    const KindCase& c = GetParam();
    if (const auto known = KnownElsewhere().find({c.kind, c.type}); known != KnownElsewhere().end())
        GTEST_SKIP() << known->second;

    const Outcome first = RunOnStore({"get", "--type", c.type, "--kind", c.kind});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Json::Value before = SavedForm(ReadFile(store));

    const compat_host_test::fs::path input = dir / "read.json";
    WriteFile(input, first.out);
    const Outcome applied = RunOnStore({"apply", "--type", c.type, "--kind", c.kind, "--input", input.string()});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;

    const Outcome second = RunOnStore({"get", "--type", c.type, "--kind", c.kind});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, first.out);

    Json::Value after = ParseJson(ReadFile(store));
    if (RewrittenByTheFirstApply().count(c.kind)) {
        // The store as the first apply wrote it, then a second unchanged apply.
        before = after;
        const Outcome again = RunOnStore({"apply", "--type", c.type, "--kind", c.kind, "--input", input.string()});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        const Outcome third = RunOnStore({"get", "--type", c.type, "--kind", c.kind});
        ASSERT_EQ(third.exitCode, 0) << third.err;
        EXPECT_EQ(third.out, first.out);
        after = ParseJson(ReadFile(store));
    }
    for (const char* part : {"profiles", "policies", "storages"}) {
        std::vector<std::string> changed;
        Differences(before[part], after[part], part, changed);
        if (const auto stamped = StampedOnEverySave().find(c.kind); stamped != StampedOnEverySave().end())
            std::erase_if(changed, [&](const std::string& line) { return line.find(stamped->second) != std::string::npos; });
        std::string listed;
        for (const std::string& line : changed) listed += "\n  " + line;
        EXPECT_TRUE(changed.empty()) << "the unchanged apply changed the store's " << part << ":" << listed;
    }
}

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.kind << " on " << c.type; }

std::string CaseName(const ::testing::TestParamInfo<KindCase>& info) {
    return info.param.kind + "_" + info.param.type;
}

INSTANTIATE_TEST_SUITE_P(KindsTable, EveryKindTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace

// The task kinds (the LocalTask chain), which compat-host's get and apply do not serve: each
// read through the facade's task operations from the sample store loaded into the host, the
// read applied unchanged and read again. The task of a kind is the first profile its
// supported entry names.
#include "host/module_services/ioc_data_service.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/scheduler/zul_scheduler.h"
#include "kinds/supported_settings_entry.h"
#include "meta/zul_struct_to_json.h"
#include "module/installed_features.h"
#include "policy_host_test.h"

namespace {

namespace pex = pex_settings_compatibility;

struct TaskKind {
    std::string name;
    std::uint32_t serid;
};

std::vector<TaskKind> TaskKinds() {
    struct Row {
        const char* name;
        std::uint32_t serid;
        int localTask;
    };
    static constexpr Row kRows[] = {
#define PEX_SETTINGS_KIND(Converter, family, serid, l, p, lt, gt, c, form, conversion, classKey, name) {name, serid, lt},
#include "kinds/settings_kinds.def"
#undef PEX_SETTINGS_KIND
    };
    std::vector<TaskKind> kinds;
    for (const Row& row : kRows)
        if (row.localTask) kinds.push_back({row.name, row.serid});
    return kinds;
}

void PrintTo(const TaskKind& k, std::ostream* out) { *out << k.name; }

// Task kinds the host stand-in cannot serve from the sample store, with the reason.
const std::map<std::string, std::string>& TaskKindsNotServed() {
    static const std::map<std::string, std::string> known = {
        {"IocScanTask",
         "the IOC scan keeps its schedule in the host's scheduler, and the task manager this in-process host hands the "
         "module offers no scheduler access (compat-host's does: the task sweep reads and applies the IOC scan)"},
    };
    return known;
}

class EveryTaskKindTest : public e2e::PolicyHostTest, public ::testing::WithParamInterface<TaskKind> {
protected:
    host::Ref<host::TaskOptionService> options = host::MakeRef<host::TaskOptionService>();
    host::Ref<host::module_services::IocDataService> ioc = host::MakeRef<host::module_services::IocDataService>();

    void SetUp() override {
        RegisterTaskDescriptors();
        locator->Register<pex::ITaskOptionService>(options.get());
        locator->Register<pex::IIocDataService>(ioc.get());
        services.features->Install(pex::kBitLockerFeatureName);
        host::profile_store::RegisterStoreRecords(root);
        host::profile_store::ProfileStore store;
        store.Load(compat_host_test::BundledSampleStore().string(), tm, &policies);
    }
};

TEST_P(EveryTaskKindTest, ReadsFromTheSampleStoreAndAppliesWhatItRead) {
    const std::string& kind = GetParam().name;
    if (const auto known = TaskKindsNotServed().find(kind); known != TaskKindsNotServed().end())
        GTEST_SKIP() << known->second;
    zul::types::vector_t<pex::SupportedSettingsEntry> supported;
    ASSERT_EQ(Facade().GetSupportedSettings(supported, pex::SettingsType::LocalTask), 0u) << Failures();
    std::string id;
    for (const pex::SupportedSettingsEntry& entry : supported) {
        if (entry.id != GetParam().serid || entry.dependentProfiles.empty()) continue;
        char serid[16];
        std::snprintf(serid, sizeof serid, "%08x", entry.id);
        const auto& profile = entry.dependentProfiles[0];
        id = std::string(serid) + "@" + std::string(profile.type.data(), profile.type.size()) + "@" +
             std::string(profile.name.data(), profile.name.size());
    }
    ASSERT_FALSE(id.empty()) << "the sample store has no task of " << kind;
    zul::anydescrptr_t first;
    ASSERT_EQ(Facade().GetTaskSettings(id.c_str(), first), 0u) << id << "\n" << Failures();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(Facade().ApplyTaskSettings(id.c_str(), first), 0u) << id << "\n" << Failures();
    zul::anydescrptr_t second;
    ASSERT_EQ(Facade().GetTaskSettings(id.c_str(), second), 0u) << id << "\n" << Failures();
    EXPECT_EQ(Json(second), Json(first)) << id;
}

INSTANTIATE_TEST_SUITE_P(TaskKindsTable, EveryTaskKindTest, ::testing::ValuesIn(TaskKinds()),
                         [](const ::testing::TestParamInfo<TaskKind>& info) { return info.param.name; });

}  // namespace
