// compat-host's task verbs as a user runs them over a copy of the sample store: get and apply
// of a task kind's task (the only one, or the one --task or --task-id names; a new name makes a
// new task, a "$ak" name a group task), the task list, deleting a task and a task's statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

const Json::Value* FindTask(const Json::Value& tasks, const std::string& id) {
    for (const Json::Value& task : tasks)
        if (task["taskId"].asString() == id) return &task;
    return nullptr;
}

TEST_F(CompatHostTest, TasksListsTheStoresTasksWithTheirIdsAndTypes) {
    const Json::Value tasks = Tasks();
    ASSERT_TRUE(tasks.isArray());
    const Json::Value* wipe = FindTask(tasks, "39a99fee@wipe@Wipe");
    ASSERT_NE(wipe, nullptr);
    EXPECT_EQ((*wipe)["name"], "Wipe");
    EXPECT_EQ((*wipe)["type"], "LocalTask");
    EXPECT_EQ((*wipe)["kind"], "Wipe");
    EXPECT_EQ((*wipe)["taskType"], "wipe");
    const Json::Value* updater = FindTask(tasks, "5fdce2e7@updater@Updater");
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ((*updater)["kind"], "UpdaterTaskName");
    // The store's other profiles are no tasks.
    for (const Json::Value& task : tasks) EXPECT_NE(task["name"], "Product");

    // The sample store's group tasks, one per group-task kind, each under a name with the marker.
    const Outcome group = RunOnStore({"tasks", "--type", "GroupTask"});
    ASSERT_EQ(group.exitCode, 0) << group.err;
    const Json::Value groups = ParseJson(group.out);
    for (const Json::Value& task : groups) {
        EXPECT_EQ(task["type"], "GroupTask");
        EXPECT_NE(task["name"].asString().find("$ak_"), std::string::npos) << task["name"];
    }
    const Json::Value* groupWipe = FindTask(groups, "39a99fee@wipe@Wipe$ak_115");
    ASSERT_NE(groupWipe, nullptr) << group.out;
    EXPECT_EQ((*groupWipe)["kind"], "Wipe");
    EXPECT_EQ(FindTask(groups, "39a99fee@wipe@Wipe"), nullptr);
}

TEST_F(CompatHostTest, ATaskIsChosenByKindByNameOrById) {
    const Json::Value byKind = GetTask("LocalTask", "Wipe");
    EXPECT_EQ(byKind["name"], "Wipe");
    EXPECT_EQ(byKind["settings"]["serid"], 0x39a99fee);
    EXPECT_EQ(GetTask("LocalTask", "Wipe", {"--task", "Wipe"}), byKind);
    EXPECT_EQ(GetTask("LocalTask", "0x39a99fee", {"--task-id", "39a99fee@wipe@Wipe"}), byKind);
}

TEST_F(CompatHostTest, AChangedTaskIsSavedAndReadBackInANewProcess) {
    Json::Value wipe = GetTask("LocalTask", "Wipe");
    ASSERT_TRUE(wipe.isObject());
    Json::Value& after = wipe["settings"]["value"]["autoWipeAfterNoConnection"]["ZRPRSS_Val"];
    ASSERT_EQ(after, 30);
    after = 45;
    const Outcome applied = ApplyTask("LocalTask", "Wipe", JsonText(wipe));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_NE(applied.out.find("applied task 39a99fee@wipe@Wipe; saved"), std::string::npos) << applied.out;
    EXPECT_EQ(GetTask("LocalTask", "Wipe"), wipe);
}

TEST_F(CompatHostTest, ApplyingUnderANewNameCreatesTheTaskAndKeepsTheOldOne) {
    const Json::Value wipe = GetTask("LocalTask", "Wipe");
    const Outcome created = ApplyTask("LocalTask", "Wipe", JsonText(wipe), {"--task", "WipeLaptops"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_NE(created.out.find("39a99fee@wipe@WipeLaptops (a new task)"), std::string::npos) << created.out;
    const Json::Value tasks = Tasks();
    EXPECT_NE(FindTask(tasks, "39a99fee@wipe@Wipe"), nullptr);
    ASSERT_NE(FindTask(tasks, "39a99fee@wipe@WipeLaptops"), nullptr);

    Json::Value expected = wipe;
    expected["name"] = "WipeLaptops";
    EXPECT_EQ(GetTask("LocalTask", "Wipe", {"--task", "WipeLaptops"})["settings"], expected["settings"]);
    EXPECT_EQ(GetTask("LocalTask", "Wipe", {"--task", "WipeLaptops"})["name"], "WipeLaptops");

    // Two tasks of the kind now: the kind alone no longer says which.
    const std::string before = ReadFile(store);
    ExpectRefused(RunOnStore({"get", "--type", "LocalTask", "--kind", "Wipe"}), before,
                  {"the store holds 2 tasks of Wipe (0x39a99fee) (Wipe, WipeLaptops); choose one with --task or --task-id"});
}

TEST_F(CompatHostTest, AGroupTaskLivesUnderANameWithTheGroupMarker) {
    // Without the sample store's own group task of the kind.
    ASSERT_EQ(RunOnStore({"delete-task", "--task-id", "39a99fee@wipe@Wipe$ak_115"}).exitCode, 0);
    const Json::Value wipe = GetTask("LocalTask", "Wipe");
    const Outcome created = ApplyTask("GroupTask", "Wipe", JsonText(wipe), {"--task", "Wipe$ak_7"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const Outcome listed = RunOnStore({"tasks", "--type", "GroupTask"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const Json::Value groups = ParseJson(listed.out);
    const Json::Value* created7 = FindTask(groups, "39a99fee@wipe@Wipe$ak_7");
    ASSERT_NE(created7, nullptr) << listed.out;
    EXPECT_EQ((*created7)["type"], "GroupTask");
    const Json::Value group = GetTask("GroupTask", "Wipe");
    EXPECT_EQ(group["name"], "Wipe$ak_7");
    EXPECT_EQ(group["settings"], wipe["settings"]);
    // The local task is still the only local one.
    EXPECT_EQ(GetTask("LocalTask", "Wipe")["name"], "Wipe");
}

TEST_F(CompatHostTest, DeleteTaskRemovesTheTaskFromTheSavedStore) {
    const Outcome deleted = RunOnStore({"delete-task", "--task-id", "39a99fee@wipe@Wipe"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_NE(deleted.out.find("deleted task 39a99fee@wipe@Wipe"), std::string::npos);
    EXPECT_EQ(FindTask(Tasks(), "39a99fee@wipe@Wipe"), nullptr);
    EXPECT_NE(FindTask(Tasks(), "9ffcb323@ods@Scan_Objects"), nullptr);
    const std::string before = ReadFile(store);
    ExpectRefused(RunOnStore({"delete-task", "--task-id", "39a99fee@wipe@Wipe"}), before,
                  {"the store holds no task \"39a99fee@wipe@Wipe\""});
}

TEST_F(CompatHostTest, TaskStatisticsShowsWhatTheTaskKeeps) {
    // A store whose objects scan keeps statistics: record 0xb8541968 in the profile's extra slot.
    Json::Value stored = ParseJson(ReadFile(store));
    bool placed = false;
    std::function<void(Json::Value&)> place = [&](Json::Value& tree) {
        if (!tree.isMember("m_childProfiles")) return;
        for (Json::Value& child : tree["m_childProfiles"]["m_children"]) {
            if (child["value"]["m_name"] == "Scan_Objects") {
                Json::Value statistics(Json::objectValue);
                statistics["serid"] = 0xb8541968u;
                statistics["value"]["m_value16"] = 5;
                statistics["value"]["m_value20"] = 6;
                child["value"]["m_extra"] = statistics;
                placed = true;
            }
            place(child["value"]);
        }
    };
    place(stored["profiles"]);
    ASSERT_TRUE(placed);
    WriteFile(store, JsonText(stored));
    const Outcome o = RunOnStore({"task-statistics", "--task-id", "9ffcb323@ods@Scan_Objects"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const Json::Value shown = ParseJson(o.out);
    EXPECT_EQ(shown["value0"], 5);
    EXPECT_EQ(shown["value4"], 6);
}

// The value at a dotted path of a structure (a number step indexes an array).
Json::Value At(const Json::Value& root, const std::string& path) {
    Json::Value at = root;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('.', begin), path.size());
        const std::string step = path.substr(begin, end - begin);
        at = !step.empty() && std::isdigit(static_cast<unsigned char>(step[0]))
                 ? at[static_cast<Json::ArrayIndex>(std::stoul(step))]
                 : at[step];
        begin = end + 1;
    }
    return at;
}

// Every task of the sample store whose kind has statistics keeps them, and task-statistics
// prints them as its kind's layer structure: a few values of each, local and group tasks alike.
TEST_F(CompatHostTest, TaskStatisticsOfEverySampleTaskShowsItsKindsStatistics) {
    const struct {
        const char* taskType;
        std::vector<std::pair<const char*, Json::Value>> shown;
    } kinds[] = {
        {"ods",
         {{"value0", 2},
          {"value4", 100},
          {"time8", Json::Int64{134112600000000000}},  // 26.12.2025 22:00:00 UTC
          {"text56", "C:\\Users\\Public\\Downloads\\setup_2.4.exe"}}},
        {"oas", {{"value0", 1}, {"value24", 912044}, {"value28", 2}}},
        {"inventory", {{"value4", 100}, {"value28", 0}, {"text56", "C:\\Program Files\\Tools\\indexer.exe"}}},
        {"updater", {{"value24", 184}, {"text32", "https://updates.example.org/bases"}, {"text80", "26.12.2025 21:30"}}},
        {"integrity_check", {{"value24", 214}, {"value28", 0}}},
        {"xdr_response_task_type_run_program",
         {{"text32", "C:\\Tools\\collect.exe"}, {"value128", 1}, {"base64Text136", "Y29sbGVjdGVkIDEyIGZpbGVzDQo="}}},
        {"xdr_response_task_type_quarantine_file",
         {{"files.0.text0", "C:\\Users\\jdoe\\Downloads\\invoice.js"}, {"files.0.value112", 40213}}},
        {"xdr_response_task_type_delete_file", {{"value24", 1}}},
        {"modifyinst", {{"text24", "Components installed: File Antivirus, Web Control"}}},
        {"log_inspector", {{"value24", 3}, {"value32", 1288}}},
        {"ids", {{"value24", 7}, {"present28", 1}, {"value32", 1766787012}}},
        {"devctl", {{"value24", 14}, {"value28", 2}, {"value36", 3}}},
        {"appctl", {{"value24", 431}, {"value28", 5}, {"value32", 2}}},
        {"firewall",
         {{"entries24.0.text16", "C:\\Program Files\\Browser\\browser.exe"},
          {"entries24.0.connections64.0.address88.octets", "XbjYIg=="},  // 93.184.216.34
          {"entries24.1.connections96.0.value168", 88120}}},
    };
    const Json::Value tasks = Tasks();
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.taskType);
        int found = 0;
        for (const Json::Value& task : tasks) {
            if (task["taskType"].asString() != kind.taskType) continue;
            ++found;
            const std::string id = task["taskId"].asString();
            SCOPED_TRACE(id);
            const Outcome o = RunOnStore({"task-statistics", "--task-id", id});
            ASSERT_EQ(o.exitCode, 0) << o.err;
            const Json::Value statistics = ParseJson(o.out);
            for (const auto& [path, value] : kind.shown) EXPECT_EQ(At(statistics, path), value) << path;
        }
        EXPECT_GT(found, 0) << "the sample store has no task of the type";
    }
}

TEST_F(CompatHostTest, TaskSettingsOfAnotherKindAreRefusedAndChangeNothing) {
    const Json::Value scan = GetTask("LocalTask", "Scan_Objects");
    const std::string before = ReadFile(store);
    ExpectRefused(ApplyTask("LocalTask", "Wipe", JsonText(scan)), before,
                  {"\"settings\" holds Scan_Objects (0x9ffcb323), not Wipe (0x39a99fee)"});
    Json::Value wipe = GetTask("LocalTask", "Wipe");
    wipe["type"] = "ods";
    ExpectRefused(ApplyTask("LocalTask", "Wipe", JsonText(wipe)), before,
                  {"\"type\" must be \"wipe\", the task type of Wipe (0x39a99fee), not \"ods\""});
    wipe = GetTask("LocalTask", "Wipe");
    wipe["settings"] = Json::Value();
    ExpectRefused(ApplyTask("LocalTask", "Wipe", JsonText(wipe)), before, {"\"settings\" holds no structure"});
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

}  // namespace
