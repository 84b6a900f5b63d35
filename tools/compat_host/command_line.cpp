/*
 * Turns the arguments into a checked Options value, or throws a UsageError whose text is the whole
 * message. A table gives the options each verb must or may have. Parsing first collects name and
 * value pairs against that table, then converts each value and checks the combinations, so later
 * steps can count on required options being there. Asking for help wins over everything else and
 * yields default Options. The help text takes its lists, types and kinds from name tables, and the
 * list table also serves parsing.
 */
#include "tools/compat_host/command_line.h"

#include <map>
#include <set>

#include "tools/compat_host/settings_names.h"

namespace compat_host {
namespace {

// One row of the verb table. An option found in neither set is refused for that verb, so a new
// option has to be entered here for each verb that takes it.
struct VerbSpec {
    const char* name;
    Verb verb;
    // Being a sorted set, it also fixes which missing option is named first: a bare "get"
    // complains about --kind before --type.
    std::set<std::string> required;
    std::set<std::string> optional;
};

// Leaving --store and --key-file out of the second set is what makes the list verbs refuse them
// with "does not take" instead of silently ignoring them.
const std::set<std::string> kStoreOptions = {"--store", "--key-file", "--module", "--max-file-size", "--trace"};
// The options of the verbs that run without a store.
const std::set<std::string> kModuleOptions = {"--module", "--max-file-size", "--trace"};

// Takes its first set by value and adds to that copy, so the shared option sets stay unchanged; a
// name in both sets is kept once.
std::set<std::string> With(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Built on the first call, which has to come after the namespace-scope sets above are initialised,
// since the rows copy them. The vector lives until the program ends, so pointers to its rows stay
// valid.
const std::vector<VerbSpec>& Verbs() {
    static const std::vector<VerbSpec> verbs = {
        {"supported", Verb::Supported, {"--type"}, kStoreOptions},
        {"describe", Verb::Describe, {"--type"}, kStoreOptions},
        {"get", Verb::Get, {"--type", "--kind"}, With({"--task", "--task-id"}, kStoreOptions)},
        {"apply", Verb::Apply, {"--type", "--kind", "--input"}, With({"--task", "--task-id"}, kStoreOptions)},
        {"tasks", Verb::Tasks, {}, With({"--type"}, kStoreOptions)},
        {"delete-task", Verb::DeleteTask, {"--task-id"}, kStoreOptions},
        {"task-statistics", Verb::TaskStatistics, {"--task-id"}, kStoreOptions},
        {"export-list", Verb::ExportList, {"--list", "--input", "--file"}, kModuleOptions},
        {"import-list", Verb::ImportList, {"--list", "--file"}, kModuleOptions},
    };
    return verbs;
}

// The union of the options in the verb table. It lets the parser tell a misspelt option from a
// real one that the verb does not take; an option added to a verb but not here would be reported
// as unknown.
const std::set<std::string> kAll = {"--type", "--kind",  "--input", "--task",     "--task-id", "--list",
                                    "--file", "--store", "--module", "--key-file", "--max-file-size",
                                    "--trace"};

// Plain range tests do not depend on the locale and are well defined for negative char values,
// which isxdigit does not accept without a cast.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// The one table of list names: parsing matches against it and the help prints it, so a list added
// here reaches both.
const std::vector<ListName>& ListNames() {
    static const std::vector<ListName> names = {
        {ListKind::TrustedDevices, "trusted-devices"},
        {ListKind::ScanExclusions, "scan-exclusions"},
        {ListKind::TrustedApplications, "trusted-applications"},
        {ListKind::AacExclusions, "adaptive-anomalies-exclusions"},
        {ListKind::MonitorRules, "monitor-rules"},
    };
    return names;
}

bool IsTaskType(std::uint32_t type) { return type == 2 || type == 3; }

// For example, "1F@t@p" gives settings id 31, task type "t" and profile name "p". The task type is
// only required to be non-empty; it is not compared with known names here.
TaskIdParts ParseTaskId(const std::string& id) {
    const std::string form = "task id \"" + id + "\" is malformed: expected <settings id hex>@<task type>@<profile name>";
    const auto first = id.find('@');
    // With no first "@" the second search is skipped, because npos + 1 wraps to 0 and would search
    // from the start again.
    const auto second = first == std::string::npos ? first : id.find('@', first + 1);
    // Exactly two "@" are allowed. A third would leave it unclear where the profile name begins,
    // so "1F@t@p@q" is refused.
    if (second == std::string::npos || id.find('@', second + 1) != std::string::npos) throw UsageError(form);
    TaskIdParts parts;
    const std::string hex = id.substr(0, first);
    parts.taskType = id.substr(first + 1, second - first - 1);
    parts.profileName = id.substr(second + 1);
    // Eight hex digits are 32 bits, so the conversion below can neither overflow nor lose bits in
    // the cast. Leading zeros count towards the eight.
    if (hex.empty() || hex.size() > 8 || parts.taskType.empty() || parts.profileName.empty()) throw UsageError(form);
    // Each character is tested first because stoul is more lenient: it skips leading spaces, takes
    // a sign or a "0x" prefix and stops quietly at the first other character. "0x1F" is therefore
    // refused.
    for (char c : hex)
        if (!IsHexDigit(c)) throw UsageError(form);
    parts.settingsId = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    return parts;
}

// The verb has to be the first argument; options follow in any order. argc must be at least 1, as
// the program name is skipped.
Options ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Looked for at every position before anything is checked, so help is given even beside an
    // unknown verb or where an option's value would stand. The default Options carry Verb::Help.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return Options{};
    if (args.empty()) throw UsageError("no verb given (try --help)");

    // Points into the static verb table, so it stays valid for the rest of the parse. Names match
    // exactly, case included.
    const VerbSpec* spec = nullptr;
    for (const VerbSpec& v : Verbs())
        if (args[0] == v.name) spec = &v;
    if (!spec) throw UsageError("unknown verb \"" + args[0] + "\" (try --help)");

    // Holds one non-empty value per option name. The lookups below test count first, because
    // operator[] would insert an empty entry for a missing name.
    std::map<std::string, std::string> given;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Splits at the first "=" only, so "--task=a=b" gives the value "a=b". An argument without
        // leading "--" is left whole and then refused as an unknown option.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        if (!kAll.count(name)) throw UsageError("unknown option \"" + name + "\" (try --help)");
        if (!spec->required.count(name) && !spec->optional.count(name))
            throw UsageError(std::string(spec->name) + " does not take " + name);
        if (given.count(name)) throw UsageError(name + " given twice");
        // An inline value is taken whatever it starts with. Otherwise the next argument is used up
        // by the ++i; one with a single dash, such as "-x", still counts as a value.
        if (!inlineValue) {
            // The next option is not this one's value (a value that starts with -- is given as --name=value).
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) throw UsageError(name + " needs a value");
            value = args[++i];
        }
        // Catches both "--file=" and an empty separate argument. Later code relies on this, for
        // instance the number checks, which have no test for empty text.
        if (value.empty()) throw UsageError(name + " needs a value");
        given[name] = value;
    }
    for (const std::string& name : spec->required)
        if (!given.count(name)) throw UsageError(std::string(spec->name) + " needs " + name);

    // Fields of options that were not given keep their defaults, so an empty optional tells the
    // caller that the option was absent.
    Options options;
    options.verb = spec->verb;
    if (given.count("--type")) {
        const auto type = FindSettingsType(given["--type"]);
        if (!type) throw UsageError("unknown settings type \"" + given["--type"] + "\" (try --help)");
        options.type = *type;
    }
    if (given.count("--kind")) {
        const auto kind = FindSettingsKind(given["--kind"]);
        if (!kind) throw UsageError("unknown settings kind \"" + given["--kind"] + "\" (try --help)");
        options.kind = kind->serid;
    }
    // Without --type the filter is unset and this check does not apply.
    if (options.verb == Verb::Tasks && options.type && !IsTaskType(*options.type))
        throw UsageError("tasks lists LocalTask or GroupTask tasks, not " + given["--type"]);
    // delete-task and task-statistics take no --type, so options.type is empty for them and only
    // the form of their id is checked further down.
    if (given.count("--task") || given.count("--task-id")) {
        if (given.count("--task") && given.count("--task-id")) throw UsageError("give --task or --task-id, not both");
        if (options.type && !IsTaskType(*options.type))
            throw UsageError(std::string(given.count("--task") ? "--task" : "--task-id") +
                             " is for --type LocalTask or GroupTask");
    }
    // A name holding "@" could not be part of a well-formed task id, and is most likely an id
    // given to the wrong option.
    if (given.count("--task")) {
        if (given["--task"].find('@') != std::string::npos)
            throw UsageError("task name \"" + given["--task"] + "\" holds \"@\" (give a task id with --task-id)");
        options.task = given["--task"];
    }
    if (given.count("--task-id")) {
        const TaskIdParts parts = ParseTaskId(given["--task-id"]);
        // get and apply name the kind twice, in --kind and in the id's hex part, and the two must
        // agree. The numbers are compared, so letter case and leading zeros make no difference.
        if (options.verb == Verb::Get || options.verb == Verb::Apply) {
            if (parts.settingsId != options.kind)
                throw UsageError("task id \"" + given["--task-id"] + "\" names kind " + HexId(parts.settingsId) +
                                 ", not " + given["--kind"] + " (" + HexId(options.kind) + ")");
        }
        // Kept as the text that was given, not rebuilt from its parts.
        options.taskId = given["--task-id"];
    }
    if (given.count("--list")) {
        // A separate flag is needed because options.list already starts out as a valid list, so
        // its value cannot show that nothing matched.
        bool found = false;
        for (const ListName& l : ListNames())
            if (given["--list"] == l.name) {
                options.list = l.kind;
                found = true;
            }
        if (!found) throw UsageError("unknown list \"" + given["--list"] + "\" (try --help)");
    }
    // Paths are passed on as given; nothing here opens them or checks that they exist.
    if (given.count("--input")) options.input = given["--input"];
    if (given.count("--file")) options.file = given["--file"];
    if (given.count("--store")) options.store = given["--store"];
    if (given.count("--key-file")) options.keyFile = given["--key-file"];
    if (given.count("--module")) options.module = given["--module"];
    if (given.count("--max-file-size")) {
        const std::string& text = given["--max-file-size"];
        const std::string form = "--max-file-size \"" + text + "\" is not a number of bytes from 1 to 2^63";
        // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the sum below
        // cannot wrap. The upper limit, 9223372036854775808, has nineteen digits itself.
        if (text.size() > 19) throw UsageError(form);
        std::uint64_t bytes = 0;
        for (char c : text) {
            // Accepting digits alone rules out signs, spaces and unit suffixes: "1K" and "+5" are
            // refused.
            if (c < '0' || c > '9') throw UsageError(form);
            bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (bytes == 0 || bytes > (std::uint64_t{1} << 63)) throw UsageError(form);
        options.maxFileSize = bytes;
    }
    if (given.count("--trace")) {
        const std::string& text = given["--trace"];
        const std::string form = "--trace \"" + text + "\" is not a trace level (a number from 1 to 4294967295)";
        // Ten digits fit easily in the 64-bit sum, so a value just too large, such as 4294967296,
        // is computed exactly and refused by the range test before the cast could turn it into 0.
        if (text.size() > 10) throw UsageError(form);
        std::uint64_t level = 0;
        for (char c : text) {
            if (c < '0' || c > '9') throw UsageError(form);
            level = level * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (level == 0 || level > 0xffffffffu) throw UsageError(form);
        options.traceLevel = static_cast<std::uint32_t>(level);
    }
    return options;
}

// The verbs and options are written out by hand and have to be kept in step with the verb table;
// the lists, types and kinds are appended from their tables.
std::string HelpText() {
    std::string text =
        "Usage: compat-host VERB [options]\n"
        "\n"
        "Loads the settings compatibility module into a host stand-in over a profile store kept in\n"
        "a JSON file and serves its requests.\n"
        "\n"
        "Verbs:\n"
        "  supported --type T                     the kinds the type supports, with their profiles\n"
        "  describe  --type T                     the supported kinds with their descriptions\n"
        "  get       --type T --kind K            the kind's compatible structure as JSON\n"
        "  apply     --type T --kind K --input F  applies the structure in F (JSON, as get prints it);\n"
        "                                         the store is saved only when the apply succeeded\n"
        "  tasks [--type LocalTask|GroupTask]     the store's tasks, with their task ids\n"
        "  delete-task --task-id ID               deletes the task\n"
        "  task-statistics --task-id ID           the task's statistics as JSON\n"
        "  export-list --list L --input F --file LIST\n"
        "                                         writes the lists in F (JSON) to the list file LIST\n"
        "  import-list --list L --file LIST       the lists of the list file LIST as JSON\n"
        "\n"
        "With --type LocalTask or GroupTask, get and apply serve the kind's task: the only one of\n"
        "the store, or the one that --task NAME (its profile name) or --task-id ID names; apply\n"
        "under a name that no task has creates the task. A task id is\n"
        "<settings id hex>@<task type>@<profile name>; a group task's name carries $ak.\n"
        "A task input holds every member that get prints. Of its header an apply writes the\n"
        "display name and the account fields. name must be the task's own unless --task or\n"
        "--task-id names the task (that task is applied: get of one task applied under a new name\n"
        "creates it); type must be the kind's task type; tag (but the IOC scan task's, which it\n"
        "writes), profileFlagA, profileFlags, profileFlagB and profileOrigin are not written and\n"
        "must be as get prints them for the task (a new task has tag \"\" and takes the other four\n"
        "from the input).\n"
        "\n"
        "Blob fields (passwords, certificates, hashes) are base64 text. On the UI settings type the\n"
        "proxy and e-mail notification passwords are given protected, as get --type UI prints them.\n"
        "\n"
        "Options:\n"
        "  --store FILE     the profile store (default: a work copy of the bundled sample store,\n"
        "                   which is never changed)\n"
        "  --key-file FILE  the key that protects the store's secrets (default: the store's path\n"
        "                   with .key added); made by the first apply, mode 0600; a key file\n"
        "                   that group or others can read is refused\n"
        "  --module PATH    the module to load (default: the one built with this tool)\n"
        "  --max-file-size BYTES\n"
        "                   the largest store, input, list or key file read (default: 1 GiB);\n"
        "                   a larger file, or one that is not a regular file, is refused\n"
        "  --trace LEVEL    keeps what the module traces at every level up to LEVEL (300\n"
        "                   exceptions, 500 failures, 700 calls, 800 details) and prints it on\n"
        "                   standard error after the request, as \"trace LEVEL: TEXT\" lines;\n"
        "                   without it only the failure levels (300, 500) are kept, to name the\n"
        "                   cause of a failed request\n"
        "  --help           this text\n"
        "\n"
        "Lists (L):\n";
    for (const ListName& l : ListNames()) text += "  " + std::string(l.name) + "\n";
    text += "\nSettings types (T, by name or number):\n";
    // Type numbers are printed in decimal, while the kinds below are printed through HexId, the
    // form the error messages use too.
    for (const SettingsTypeName& type : SettingsTypeNames())
        text += "  " + std::to_string(type.value) + "  " + std::string(type.name) + "\n";
    text += "\nSettings kinds (K, by name or serid):\n";
    for (const SettingsKindName& kind : SettingsKindNames())
        text += "  " + HexId(kind.serid) + "  " + std::string(kind.name) + "\n";
    return text;
}

}  // namespace compat_host
