#include "tools/compat_host/command_line.h"

#include <map>
#include <set>
#include <vector>

#include "tools/compat_host/settings_names.h"

namespace compat_host {
namespace {

struct VerbSpec {
    const char* name;
    Verb verb;
    std::set<std::string> required;
};

const std::vector<VerbSpec>& Verbs() {
    static const std::vector<VerbSpec> verbs = {
        {"supported", Verb::Supported, {"--type"}},
        {"describe", Verb::Describe, {"--type"}},
        {"get", Verb::Get, {"--type", "--kind"}},
        {"apply", Verb::Apply, {"--type", "--kind", "--input"}},
    };
    return verbs;
}

const std::set<std::string> kOptional = {"--store", "--module"};
const std::set<std::string> kAll = {"--type", "--kind", "--input", "--store", "--module"};

}  // namespace

Options ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return Options{};
    if (args.empty()) throw UsageError("no verb given (try --help)");

    const VerbSpec* spec = nullptr;
    for (const VerbSpec& v : Verbs())
        if (args[0] == v.name) spec = &v;
    if (!spec) throw UsageError("unknown verb \"" + args[0] + "\" (try --help)");

    std::map<std::string, std::string> given;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        if (!kAll.count(name)) throw UsageError("unknown option \"" + name + "\" (try --help)");
        if (!spec->required.count(name) && !kOptional.count(name))
            throw UsageError(std::string(spec->name) + " does not take " + name);
        if (given.count(name)) throw UsageError(name + " given twice");
        if (!inlineValue) {
            // The next option is not this one's value (a value that starts with -- is given as --name=value).
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) throw UsageError(name + " needs a value");
            value = args[++i];
        }
        if (value.empty()) throw UsageError(name + " needs a value");
        given[name] = value;
    }
    for (const std::string& name : spec->required)
        if (!given.count(name)) throw UsageError(std::string(spec->name) + " needs " + name);

    Options options;
    options.verb = spec->verb;
    const auto type = FindSettingsType(given["--type"]);
    if (!type) throw UsageError("unknown settings type \"" + given["--type"] + "\" (try --help)");
    options.type = *type;
    if (given.count("--kind")) {
        const auto kind = FindSettingsKind(given["--kind"]);
        if (!kind) throw UsageError("unknown settings kind \"" + given["--kind"] + "\" (try --help)");
        options.kind = kind->serid;
    }
    if (given.count("--input")) options.input = given["--input"];
    if (given.count("--store")) options.store = given["--store"];
    if (given.count("--module")) options.module = given["--module"];
    return options;
}

std::string HelpText() {
    std::string text =
        "Usage: compat-host VERB --type T [--kind K] [--input FILE] [--store FILE] [--module PATH]\n"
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
        "\n"
        "Options:\n"
        "  --store FILE   the profile store (default: a work copy of the bundled sample store,\n"
        "                 which is never changed)\n"
        "  --module PATH  the module to load (default: the one built with this tool)\n"
        "  --help         this text\n"
        "\n"
        "Settings types (T, by name or number):\n";
    for (const SettingsTypeName& type : SettingsTypeNames())
        text += "  " + std::to_string(type.value) + "  " + std::string(type.name) + "\n";
    text += "\nSettings kinds (K, by name or serid):\n";
    for (const SettingsKindName& kind : SettingsKindNames())
        text += "  " + HexId(kind.serid) + "  " + std::string(kind.name) + "\n";
    return text;
}

}  // namespace compat_host
