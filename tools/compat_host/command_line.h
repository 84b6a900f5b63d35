#pragma once
// The command line of compat-host:
//   compat-host supported       --type T                          [store options]
//   compat-host describe        --type T                          [store options]
//   compat-host get             --type T --kind K                 [--task NAME | --task-id ID] [store options]
//   compat-host apply           --type T --kind K --input FILE    [--task NAME | --task-id ID] [store options]
//   compat-host tasks           [--type LocalTask|GroupTask]      [store options]
//   compat-host delete-task     --task-id ID                      [store options]
//   compat-host task-statistics --task-id ID                      [store options]
//   compat-host export-list     --list L --input FILE --file LIST  [--module PATH]
//   compat-host import-list     --list L --file LIST               [--module PATH]
//   compat-host --help
// Store options: --store FILE, --key-file FILE, --module PATH, --max-file-size BYTES, --trace LEVEL
// (--module, --max-file-size and --trace also taken by export-list and import-list).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace compat_host {

// A command line that cannot be served; the text is the whole message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Verb { Help, Supported, Describe, Get, Apply, Tasks, DeleteTask, TaskStatistics, ExportList, ImportList };

// The lists that the importer and the exporter move, with the names the command line gives them.
enum class ListKind { TrustedDevices, ScanExclusions, TrustedApplications, AacExclusions, MonitorRules };
struct ListName {
    ListKind kind;
    const char* name;
};
const std::vector<ListName>& ListNames();

struct Options {
    Verb verb = Verb::Help;
    std::optional<std::uint32_t> type;  // required by most verbs; tasks takes it as a filter
    std::uint32_t kind = 0;             // the kind's serid (get, apply)
    std::string input;                  // apply, export-list
    std::optional<std::string> task;    // a task's profile name (get, apply of a task type)
    std::optional<std::string> taskId;  // a task id, checked for its form
    ListKind list = ListKind::TrustedDevices;
    std::string file;                   // the list file (export-list, import-list)
    std::optional<std::string> store;
    std::optional<std::string> keyFile;
    std::optional<std::string> module;
    std::optional<std::uint64_t> maxFileSize;  // the read size limit of every file
    std::optional<std::uint32_t> traceLevel;   // also trace every level up to this one, and print it
};

// The settings types whose kinds are tasks (LocalTask, GroupTask).
bool IsTaskType(std::uint32_t type);

// The parts of a task id "<settings id hex>@<task type>@<profile name>".
struct TaskIdParts {
    std::uint32_t settingsId = 0;
    std::string taskType;
    std::string profileName;
};
// Throws UsageError naming the id when it does not have that form.
TaskIdParts ParseTaskId(const std::string& id);

// Throws UsageError: an unknown verb or option, a missing or repeated option, an option the
// verb does not take, an unknown type, kind or list, a malformed task id.
Options ParseCommandLine(int argc, const char* const* argv);

// The verbs, options, types, kinds and lists.
std::string HelpText();

}  // namespace compat_host
