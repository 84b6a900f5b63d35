// The task verbs: get and apply of a task kind's task, the task list, deleting a task and its
// statistics, through the facade's task operations. A task is named by its task id
// "<settings id hex>@<task type>@<profile name>"; a group task's profile name carries "$ak".
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "bridge/task_id_parser.h"
#include "bridge/tessel/string.h"
#include "host_contract/task_settings.h"
#include "kinds/supported_settings_entry.h"
#include "host/meta/struct_serializer_check.h"
#include "module/task_info.h"
#include "tools/compat_host/input_check.h"
#include "tools/compat_host/session.h"
#include "tools/compat_host/settings_names.h"

namespace compat_host {
namespace {

namespace pex = pex_settings_compatibility;
using pex::SettingsType;

constexpr std::uint32_t kLocalTask = 2;
constexpr std::uint32_t kGroupTask = 3;

// A group task's profile name carries the marker "$ak" and a group task number that is not 0.
bool IsGroupTaskName(const std::string& name) {
    try {
        return pex::IsGroupTaskProfileName(pex::SplitGroupTaskProfileName(zul::string8_t(name.c_str())));
    } catch (...) {
        return false;  // no number after the marker: not a group task's name
    }
}

std::uint32_t SettingsTypeOfName(const std::string& name) { return IsGroupTaskName(name) ? kGroupTask : kLocalTask; }

std::string MakeTaskId(std::uint32_t settingsId, const std::string& taskType, const std::string& name) {
    std::string hex = HexId(settingsId);
    return hex.substr(2) + "@" + taskType + "@" + name;
}

// A profile of the store's task manager, found by name anywhere in its tree.
struct StoreProfile {
    std::string name;
    std::string type;
};

void CollectProfiles(const cTmProfileTree& tree, std::map<std::string, StoreProfile>& out) {
    for (std::uint32_t i = 0; i < tree.ChildCount(); ++i) {
        const cTmProfileTree* child = tree.Child(i);
        if (!child) continue;
        zul::string8_t name, type;
        tessel::ToString8(name, child->m_profile.m_base.m_name);
        tessel::ToString8(type, child->m_profile.m_base.m_componentType);
        out.emplace(Utf8(name), StoreProfile{Utf8(name), Utf8(type)});
        CollectProfiles(*child, out);
    }
}

std::map<std::string, StoreProfile> StoreProfiles(Session& session) {
    std::map<std::string, StoreProfile> profiles;
    CollectProfiles(session.Environment().Tasks().Root(), profiles);
    return profiles;
}

// The tasks as the facade's task list has them (those the host runs); by profile name.
std::map<std::string, pex::TaskInfo> CurrentTaskList(Session& session) {
    zul::types::vector_t<pex::TaskInfo> tasks;
    const std::size_t mark = session.TraceMark();
    const zul::result_t rc = session.Facade().GetCurrentTaskList(tasks);
    if (zul::Failed(rc)) throw CommandError("the task list failed: " + session.Failure(rc, mark));
    std::map<std::string, pex::TaskInfo> out;
    for (pex::TaskInfo& task : tasks) out.emplace(Utf8(task.name), std::move(task));
    return out;
}

// The task kinds of a chain by their task type (the type of the first profile each declares).
std::map<std::string, std::uint32_t> KindsByTaskType(Session& session, std::uint32_t type) {
    zul::types::vector_t<pex::SupportedSettingsEntry> entries;
    const std::size_t mark = session.TraceMark();
    const zul::result_t rc = session.Facade().GetSupportedSettings(entries, static_cast<SettingsType>(type));
    if (zul::Failed(rc))
        throw CommandError("supported settings of " + TypeLabel(type) + " failed: " + session.Failure(rc, mark));
    std::map<std::string, std::uint32_t> kinds;
    for (const pex::SupportedSettingsEntry& entry : entries)
        if (!entry.dependentProfiles.empty()) kinds.emplace(Utf8(entry.dependentProfiles[0].type), entry.id);
    return kinds;
}

// A task of the store: a profile whose type is the task type of a kind of the LocalTask chain
// or, for a name that carries the group marker, of the GroupTask chain.
struct StoreTask {
    std::string name;
    std::string taskType;
    std::uint32_t type = 0;  // LocalTask or GroupTask
    std::uint32_t kind = 0;
};

std::vector<StoreTask> StoreTasks(Session& session) {
    const std::map<std::string, std::uint32_t> local = KindsByTaskType(session, kLocalTask);
    const std::map<std::string, std::uint32_t> group = KindsByTaskType(session, kGroupTask);
    std::vector<StoreTask> tasks;
    for (const auto& [name, profile] : StoreProfiles(session)) {
        const std::uint32_t type = SettingsTypeOfName(name);
        const auto& kinds = type == kGroupTask ? group : local;
        const auto kind = kinds.find(profile.type);
        if (kind != kinds.end()) tasks.push_back(StoreTask{name, profile.type, type, kind->second});
    }
    return tasks;
}

// The task type of a task kind: the type of the first profile its chain declares.
std::string TaskTypeOf(Session& session, std::uint32_t type, std::uint32_t kind) {
    zul::types::vector_t<pex::SupportedSettingsEntry> entries;
    const std::size_t mark = session.TraceMark();
    const zul::result_t rc = session.Facade().GetSupportedSettings(entries, static_cast<SettingsType>(type));
    if (zul::Failed(rc))
        throw CommandError("supported settings of " + TypeLabel(type) + " failed: " + session.Failure(rc, mark));
    for (const pex::SupportedSettingsEntry& entry : entries)
        if (entry.id == kind && !entry.dependentProfiles.empty()) return Utf8(entry.dependentProfiles[0].type);
    throw CommandError(KindLabel(kind) + " is no task kind of " + TypeLabel(type) + " (try supported --type " +
                       TypeLabel(type) + ")");
}

// The task that get or apply serves. For get the task must be in the store; for apply a name
// that no profile has makes a new task.
struct ChosenTask {
    std::string id;
    std::string name;
    std::string taskType;
    bool exists = false;
};

ChosenTask ChooseTask(Session& session, const Options& options, bool forApply) {
    const std::uint32_t type = *options.type;
    const std::string taskType = TaskTypeOf(session, type, options.kind);
    const std::map<std::string, StoreProfile> profiles = StoreProfiles(session);
    ChosenTask chosen;
    chosen.taskType = taskType;
    if (options.task || options.taskId) {
        if (options.taskId) {
            const TaskIdParts parts = ParseTaskId(*options.taskId);
            if (parts.taskType != taskType)
                throw CommandError("task id \"" + *options.taskId + "\": the task type of " + KindLabel(options.kind) +
                                   " is \"" + taskType + "\"");
            chosen.name = parts.profileName;
        } else {
            chosen.name = *options.task;
        }
        if (SettingsTypeOfName(chosen.name) != type)
            throw CommandError("\"" + chosen.name + "\" is the name of a " +
                               TypeLabel(SettingsTypeOfName(chosen.name)) + ", not of a " + TypeLabel(type) +
                               (type == kGroupTask ? " (a group task's name carries $ak and its number)" : ""));
        const auto found = profiles.find(chosen.name);
        if (found != profiles.end()) {
            if (found->second.type != taskType)
                throw CommandError("\"" + chosen.name + "\" is a profile of type \"" + found->second.type +
                                   "\", not a task of " + KindLabel(options.kind));
            chosen.exists = true;
        } else if (!forApply) {
            throw CommandError("the store holds no task \"" + chosen.name + "\" (try tasks)");
        }
        chosen.id = MakeTaskId(options.kind, taskType, chosen.name);
        return chosen;
    }
    std::vector<std::string> names;
    for (const StoreTask& task : StoreTasks(session))
        if (task.kind == options.kind && task.type == type && task.taskType == taskType) names.push_back(task.name);
    if (names.empty())
        throw CommandError("the store holds no " + TypeLabel(type) + " of " + KindLabel(options.kind) +
                           (forApply ? " (name the new task with --task NAME)" : " (try tasks)"));
    if (names.size() > 1) {
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        throw CommandError("the store holds " + std::to_string(names.size()) + " tasks of " + KindLabel(options.kind) +
                           " (" + list + "); choose one with --task or --task-id");
    }
    chosen.name = names[0];
    chosen.id = MakeTaskId(options.kind, taskType, chosen.name);
    chosen.exists = true;
    return chosen;
}

// The task that a task id names, which must be one of the store's: the id's profile has the
// id's task type, and the id's kind serves that type.
std::string ExistingTask(Session& session, const std::string& id) {
    const TaskIdParts parts = ParseTaskId(id);
    const std::map<std::string, StoreProfile> profiles = StoreProfiles(session);
    const auto found = profiles.find(parts.profileName);
    if (found == profiles.end()) throw CommandError("the store holds no task \"" + id + "\" (try tasks)");
    if (found->second.type != parts.taskType)
        throw CommandError("task id \"" + id + "\": \"" + parts.profileName + "\" is a profile of type \"" +
                           found->second.type + "\"");
    const std::uint32_t type = SettingsTypeOfName(parts.profileName);
    if (TaskTypeOf(session, type, parts.settingsId) != parts.taskType)
        throw CommandError("task id \"" + id + "\": the task type of " + KindLabel(parts.settingsId) + " is not \"" +
                           parts.taskType + "\"");
    return parts.profileName;
}

constexpr char kTaskSettingsWhat[] = "task settings (header and settings, as get prints them)";

// The task settings must hold the kind's structure; told before its members are, as a
// structure of another kind would miss most of them.
void CheckTaskKind(const host::DocumentValue& input, std::uint32_t kind, const std::string& where) {
    const host::DocumentValue* held = input.Find("settings");
    if (!held) return;  // named as missing by the check of the members
    if (held->IsNull()) throw CommandError(where + ": \"settings\" holds no structure, not " + KindLabel(kind));
    const host::DocumentValue* serid = held->Find("serid");
    if (!serid || !serid->IsUInt() || serid->AsUInt() == kind) return;
    throw CommandError(where + ": \"settings\" holds " + KindLabel(serid->AsUInt()) + ", not " + KindLabel(kind));
}

// A header field that an apply of a task does not write into the task's profile: the task keeps
// what it has, so a value given in its place would be dropped. A new task takes some of them
// from the header as it is created.
struct UnwrittenHeaderField {
    const char* key;
    bool newTaskTakesIt;
    bool (*same)(const pex::Task::Header&, const pex::Task::Header&);
    std::string (*shown)(const pex::Task::Header&);
};

std::string ShownSwitch(bool on) { return on ? "true" : "false"; }

const UnwrittenHeaderField kUnwrittenHeaderFields[] = {
    {"tag", false, [](const pex::Task::Header& a, const pex::Task::Header& b) { return Utf8(a.tag) == Utf8(b.tag); },
     [](const pex::Task::Header& h) { return host::ShownText(Utf8(h.tag)); }},
    {"profileFlagA", true,
     [](const pex::Task::Header& a, const pex::Task::Header& b) { return a.profileFlagA == b.profileFlagA; },
     [](const pex::Task::Header& h) { return ShownSwitch(h.profileFlagA); }},
    {"profileFlags", true,
     [](const pex::Task::Header& a, const pex::Task::Header& b) { return a.profileFlags == b.profileFlags; },
     [](const pex::Task::Header& h) { return std::to_string(h.profileFlags); }},
    {"profileFlagB", true,
     [](const pex::Task::Header& a, const pex::Task::Header& b) { return a.profileFlagB == b.profileFlagB; },
     [](const pex::Task::Header& h) { return ShownSwitch(h.profileFlagB); }},
    {"profileOrigin", true, [](const pex::Task::Header& a, const pex::Task::Header& b) { return a.origin == b.origin; },
     [](const pex::Task::Header& h) { return std::to_string(static_cast<std::uint32_t>(h.origin)); }},
};

// Refuses a header whose name, type or unwritten fields differ from the task's (for a new task:
// from what it will have). The task applied is the one --task or --task-id names, whatever the
// header's name (so get of one task applied under a new name creates that task); without either
// the header's name must be the task's own. The IOC scan task writes the tag into its settings.
void CheckUnwrittenHeaderFields(const pex::Task::Header& given, const pex::Task::Header* stored,
                                const ChosenTask& task, const Options& options, const std::string& where) {
    const std::string name = Utf8(given.name);
    if (!options.task && !options.taskId && name != task.name)
        throw CommandError(where + ": \"name\" must be " + host::ShownText(task.name) +
                           ", the task applied (a new task is named with --task NAME), not " + host::ShownText(name));
    const std::string type = Utf8(given.type);
    if (type != task.taskType)
        throw CommandError(where + ": \"type\" must be " + host::ShownText(task.taskType) + ", the task type of " +
                           KindLabel(options.kind) + ", not " + host::ShownText(type));
    const pex::Task::Header newTask;
    for (const UnwrittenHeaderField& field : kUnwrittenHeaderFields) {
        if (!stored && field.newTaskTakesIt) continue;
        if (std::string_view(field.key) == "tag" && task.taskType == pex::kIocScanTaskType) continue;
        const pex::Task::Header& has = stored ? *stored : newTask;
        if (field.same(given, has)) continue;
        throw CommandError(where + ": \"" + field.key + "\" must be " + field.shown(has) +
                           (stored ? ", as task \"" + task.name + "\" has it" : std::string(", as a new task has it")) +
                           " (an apply does not write it), not " + field.shown(given));
    }
}

}  // namespace

void RunTaskGet(Session& session, const Options& options, std::ostream& out) {
    const ChosenTask task = ChooseTask(session, options, false);
    zul::anydescrptr_t settings;
    const std::size_t mark = session.TraceMark();
    const zul::result_t rc = session.Facade().GetTaskSettings(zul::string8_t(task.id.c_str()), settings);
    if (zul::Failed(rc)) throw CommandError("get task " + task.id + " failed: " + session.Failure(rc, mark));
    if (settings.empty()) throw CommandError("get task " + task.id + " gave no structure");
    out << StructureText(session.Environment(), settings, KindLabel(options.kind)) << "\n";
}

void RunTaskApply(Session& session, const Options& options, const host::DocumentValue& input, const RunPaths& paths,
                  std::ostream& out) {
    host::MetaInfoProvider& registry = session.Environment().MetaInfo();
    const zul::StructDescriptor* descriptor = registry.Peek(pex::kTaskSettingsSerid);
    if (!descriptor) throw CommandError("the host has no structure for task settings");
    const std::string where = "input " + options.input;
    CheckTaskKind(input, options.kind, where);
    host::StructureCheck check(registry);
    CheckInput(check, input, *descriptor, InputPlace{where, "", kTaskSettingsWhat, "get"});
    const ChosenTask task = ChooseTask(session, options, true);

    zul::anydescrptr_t settings(descriptor, session.Environment().Allocator());
    zul::result_t rc = session.Environment().Serializer().Deserialize(input, settings);
    if (zul::Failed(rc))
        throw CommandError(where + " does not fit the task settings of " + KindLabel(options.kind) + ": " +
                           DescribeResult(rc));
    auto& body = *static_cast<pex::TaskSettings*>(settings.get());
    // What the task has now: an existing task's header as get prints it (and its schedule).
    zul::anydescrptr_t stored;
    if (task.exists) {
        const std::size_t readMark = session.TraceMark();
        rc = session.Facade().GetTaskSettings(zul::string8_t(task.id.c_str()), stored);
        if (zul::Failed(rc) || stored.empty())
            throw CommandError("task " + task.id + " could not be read: " + session.Failure(rc, readMark));
    }
    const pex::Task::Header* storedHeader =
        task.exists ? &static_cast<const pex::TaskSettings*>(stored.get())->header : nullptr;
    CheckUnwrittenHeaderFields(body.header, storedHeader, task, options, where);
    // The task is the one the command line names: the header's name follows it, so that
    // applying what get printed under a new name makes a new task.
    body.header.name = zul::string8_t(task.name.c_str());
    body.header.type = zul::string8_t(task.taskType.c_str());
    // The task JSON has no place for the header's schedule (the host describes none), so an
    // existing task keeps the schedule it has: applying what get printed must not reset it.
    if (storedHeader) body.header.schedule = storedHeader->schedule;

    const std::size_t mark = session.TraceMark();
    rc = session.Facade().ApplyTaskSettings(zul::string8_t(task.id.c_str()), settings);
    if (zul::Failed(rc)) throw CommandError("apply task " + task.id + " failed: " + session.Failure(rc, mark));
    session.Save(paths.store);
    out << "applied task " << task.id << (task.exists ? "" : " (a new task)") << "; saved " << paths.store << "\n";
}

void RunTaskList(Session& session, const Options& options, std::ostream& out) {
    const std::map<std::string, pex::TaskInfo> listed = CurrentTaskList(session);
    Json::Value list(Json::arrayValue);
    for (const StoreTask& task : StoreTasks(session)) {
        if (options.type && *options.type != task.type) continue;
        const std::string id = MakeTaskId(task.kind, task.taskType, task.name);
        pex::TaskInfo info;
        const std::size_t mark = session.TraceMark();
        const zul::result_t rc = session.Facade().GetTaskInfo(zul::string8_t(id.c_str()), info, true);
        if (zul::Failed(rc)) throw CommandError("the info of task " + id + " failed: " + session.Failure(rc, mark));
        Json::Value entry(Json::objectValue);
        entry["taskId"] = id;
        entry["name"] = task.name;
        entry["type"] = TypeLabel(task.type);
        entry["kind"] = std::string(SettingsKindNameOf(task.kind));
        entry["taskType"] = task.taskType;
        entry["displayName"] = Utf8(info.displayName);
        entry["state"] = HexId(info.state);
        if (info.progress != pex::kNoProgress) entry["progress"] = info.progress;
        // Whether the facade's current task list (the tasks the host runs) holds it.
        entry["inCurrentTaskList"] = listed.count(task.name) != 0;
        list.append(entry);
    }
    Print(out, list);
}

void RunTaskDelete(Session& session, const Options& options, const RunPaths& paths, std::ostream& out) {
    const std::string id = *options.taskId;
    ExistingTask(session, id);
    const std::size_t mark = session.TraceMark();
    const zul::result_t rc = session.Facade().DeleteTask(zul::string8_t(id.c_str()));
    if (zul::Failed(rc)) throw CommandError("delete task " + id + " failed: " + session.Failure(rc, mark));
    session.Save(paths.store);
    out << "deleted task " << id << "; saved " << paths.store << "\n";
}

void RunTaskStatistics(Session& session, const Options& options, std::ostream& out) {
    const std::string id = *options.taskId;
    const std::string name = ExistingTask(session, id);
    const zul::string8_t profileName(name.c_str());
    bool kept = false;
    std::size_t mark = session.TraceMark();
    zul::result_t supported = session.Facade().IsSupportedTaskStatistics(profileName, &kept);
    if (zul::Failed(supported))
        throw CommandError("statistics of task " + id + " failed: " + session.Failure(supported, mark));
    if (!kept) throw CommandError("task " + id + " keeps no statistics in the store");
    zul::anydescrptr_t statistics;
    mark = session.TraceMark();
    const zul::result_t rc = session.Facade().GetTaskStatistics(profileName, statistics);
    if (zul::Failed(rc))
        throw CommandError("statistics of task " + id + " failed: " + session.Failure(rc, mark));
    if (statistics.empty()) throw CommandError("task " + id + " has no statistics");
    out << StructureText(session.Environment(), statistics, "the statistics of " + id) << "\n";
}

}  // namespace compat_host
