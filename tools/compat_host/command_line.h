#pragma once
// The command line of compat-host:
//   compat-host supported --type T [--store FILE] [--module PATH]
//   compat-host describe  --type T [--store FILE] [--module PATH]
//   compat-host get       --type T --kind K [--store FILE] [--module PATH]
//   compat-host apply     --type T --kind K --input FILE [--store FILE] [--module PATH]
//   compat-host --help
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace compat_host {

// A command line that cannot be served; the text is the whole message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Verb { Help, Supported, Describe, Get, Apply };

struct Options {
    Verb verb = Verb::Help;
    std::uint32_t type = 0;
    std::uint32_t kind = 0;  // the kind's serid (get, apply)
    std::string input;       // apply
    std::optional<std::string> store;
    std::optional<std::string> module;
};

// Throws UsageError: an unknown verb or option, a missing or repeated option, an option the
// verb does not take, an unknown type or kind.
Options ParseCommandLine(int argc, const char* const* argv);

// The verbs, options, types and kinds.
std::string HelpText();

}  // namespace compat_host
