// Every task kind of the LocalTask and GroupTask chains, from the kinds table itself, through
// compat-host processes over the sample store: read the kind's task, apply the read unchanged,
// read again in a new process. Both reads are equal, the unchanged apply keeps every value of
// the store, and a second unchanged apply saves the very same store. Then the read is applied
// under a new name, which creates a task of the kind from its type's defaults: it reads back as
// applied but for its name, and once deleted the store is as it was. A kind with no task in the
// sample store is skipped with a message naming it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;

struct TaskKind {
    std::uint32_t serid;
    const char* name;
    const char* type;  // "LocalTask" or "GroupTask"
};

void PrintTo(const TaskKind& kind, std::ostream* os) { *os << kind.type << " " << kind.name; }

std::vector<TaskKind> TaskKinds() {
    struct Row {
        std::uint32_t serid;
        int localTask, groupTask;
        const char* name;
    };
    static const Row rows[] = {
#define PEX_SETTINGS_KIND(Converter, family, serid, l, p, lt, gt, c, form, conversion, classKey, name) {serid, lt, gt, name},
#include "kinds/settings_kinds.def"
#undef PEX_SETTINGS_KIND
    };
    std::vector<TaskKind> kinds;
    std::set<std::pair<std::uint32_t, int>> seen;
    for (const Row& row : rows) {
        if (row.localTask && seen.insert({row.serid, 2}).second) kinds.push_back({row.serid, row.name, "LocalTask"});
        if (row.groupTask && seen.insert({row.serid, 3}).second) kinds.push_back({row.serid, row.name, "GroupTask"});
    }
    return kinds;
}

// Kinds whose first unchanged apply rewrites stored values that the read does not show, with
// the value and why: for them the change is printed; for every other kind it fails the test.
const std::map<std::string, std::string> kRewritesStoredValues = {
    {"UpdaterTaskName", "m_data.m_settings (judged): the storage's save hook of the updater profile keeps the group "
                        "record in the profile's storage and writes a fresh own record"},
    {"File_Monitoring", "m_vScanObjects[].m_bTypeFlag (judged): the predefined mark follows the object type, which "
                        "the compatible scan object carries; a stored mark that disagrees with its type cannot "
                        "survive"},
    {"ModifyInstallation", "m_removeMask1 gains bits (judged: the apply resets the first mask pair, install mask 0 and "
                           "remove mask all bits set, before it writes the features, so the remove bits no feature "
                           "covers end set; the compatible features have no place for them)"},
    {"Scan_Objects", "m_level (judged): the apply writes the profile's level from the preset the settings match, "
                     "else 1 (custom), with the scan filter's flags; one compatible flag pair stands for several "
                     "product switches and the apply gives each the same flags; the predefined mark follows the "
                     "object type"},
    {"GetFile", "m_files[].deleteFlag is written false (judged: a file to collect is never deleted; the get-file "
                "element has no place for the flag and the apply clears it by design)"},
};

// The store text with every time stamp of a save ("27.12.2026 11:46:30") replaced by one mark.
std::string WithoutSaveTime(const std::string& text) {
    static const std::regex stamp(R"("m_timeStamp" : "\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d")");
    return std::regex_replace(text, stamp, "\"m_timeStamp\" : \"<time of the save>\"");
}

class CompatHostTaskSweep : public CompatHostTest, public ::testing::WithParamInterface<TaskKind> {
protected:
    // The sample store's tasks, listed once per process: every test starts from the same store,
    // and a binary run whole (as under Wine) would otherwise list them once per kind.
    const Json::Value& SampleTasks() const {
        static const Json::Value tasks = Tasks();
        return tasks;
    }
};

TEST_P(CompatHostTaskSweep, ReadApplyUnchangedReadAgainThenCreateOneUnderANewName) {
    const TaskKind kind = GetParam();
    std::string taskType;
    for (const Json::Value& task : SampleTasks())
        if (task["kind"].asString() == kind.name && task["type"].asString() == kind.type)
            taskType = task["taskType"].asString();
    const bool found = !taskType.empty();
    if (!found) {
        // Why not: the host does not offer the kind over the sample store (no profile of its task
        // type, or a feature it needs is not installed), or it offers the kind but has no task.
        const compat_host_test::Outcome o = RunOnStore({"get", "--type", kind.type, "--kind", kind.name});
        EXPECT_NE(o.exitCode, 0) << "the task list left out a task that get serves";
        if (o.err.find("is no task kind of") != std::string::npos)
            GTEST_SKIP() << kind.name << " has no " << kind.type
                         << " task: not offered over the sample store (no profile of its task type, or a feature"
                            " it needs is not installed)";
        GTEST_SKIP() << kind.name << " has no " << kind.type << " task in the sample store";
    }

    const std::string original = ReadFile(store);
    const Json::Value first = GetTask(kind.type, kind.name);
    ASSERT_TRUE(first.isObject());
    const compat_host_test::Outcome applied = ApplyTask(kind.type, kind.name, JsonText(first));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const std::string saved = ReadFile(store);
    const Json::Value second = GetTask(kind.type, kind.name);
    EXPECT_EQ(JsonText(first), JsonText(second));
    std::string where;
    const bool kept = compat_host_test::KeepsEveryValue(ParseJson(original), ParseJson(saved), where);
    if (const auto known = kRewritesStoredValues.find(kind.name); known != kRewritesStoredValues.end()) {
        if (!kept) std::cout << kind.name << ": the unchanged apply rewrote " << where << " (" << known->second << ")\n";
    } else {
        EXPECT_TRUE(kept) << "the unchanged apply changed " << where;
    }
    // Once saved, an unchanged apply writes exactly what was there, but for the time of the save
    // that the updater's save hook stamps on the schedule.
    ASSERT_EQ(ApplyTask(kind.type, kind.name, JsonText(second)).exitCode, 0);
    EXPECT_EQ(WithoutSaveTime(ReadFile(store)), WithoutSaveTime(saved));

    // The same task under a name no task has: a new task of the kind, made from its type's
    // defaults, nested records included, then overwritten by the apply.
    const std::string before = ReadFile(store);
    const std::string name = std::string(kind.type) == "GroupTask" ? "SweptCopy$ak_901" : "SweptCopy";
    const compat_host_test::Outcome created = ApplyTask(kind.type, kind.name, JsonText(second), {"--task", name});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    Json::Value expected = second;
    expected["name"] = name;
    EXPECT_EQ(JsonText(GetTask(kind.type, kind.name, {"--task", name})), JsonText(expected));
    char serid[9];
    std::snprintf(serid, sizeof serid, "%08x", static_cast<unsigned>(kind.serid));
    const compat_host_test::Outcome deleted =
        RunOnStore({"delete-task", "--task-id", std::string(serid) + "@" + taskType + "@" + name});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    // Nothing of the task stays: neither its profile nor its schedule or IOC data.
    EXPECT_EQ(WithoutSaveTime(ReadFile(store)), WithoutSaveTime(before));
}

// A task stored without a display name keeps none through an unchanged apply (the read shows the
// host's text for it), but a name given in the apply is the task's own from then on.
TEST_F(CompatHostTest, ATaskWithoutADisplayNameTakesOneGivenInAnApply) {
    const Json::Value read = GetTask("LocalTask", "Rollback");
    ASSERT_EQ(read["displayName"].asString(), "[LOC ERROR] Rollback");
    ASSERT_EQ(ApplyTask("LocalTask", "Rollback", JsonText(read)).exitCode, 0);
    EXPECT_EQ(ReadFile(store).find("\"m_text\" : \"[LOC ERROR]"), std::string::npos);
    Json::Value named = read;
    named["displayName"] = "Nightly rollback";
    ASSERT_EQ(ApplyTask("LocalTask", "Rollback", JsonText(named)).exitCode, 0);
    EXPECT_EQ(GetTask("LocalTask", "Rollback")["displayName"].asString(), "Nightly rollback");
    EXPECT_NE(ReadFile(store).find("\"m_text\" : \"Nightly rollback\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryTaskKind, CompatHostTaskSweep, ::testing::ValuesIn(TaskKinds()),
                         [](const ::testing::TestParamInfo<TaskKind>& info) {
                             return std::string(info.param.type) + "_" + info.param.name;
                         });

}  // namespace
