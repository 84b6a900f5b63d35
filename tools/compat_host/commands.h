#pragma once
// The verbs of compat-host over a loaded module, as the host calls it: the facade's factory
// from zulGetObjectFactory, the facade from the factory's CreateInstance, then the facade's
// operations.
#include <ostream>
#include <stdexcept>
#include <string>

#include "tools/compat_host/command_line.h"

namespace compat_host {

// A request that failed; the text is the whole message (one line).
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunPaths {
    std::string store;   // the store the run reads (and, after a successful apply, writes)
    std::string module;  // the module to load
};

// Writes the verb's output to out. Throws CommandError, ModuleError or StoreError with one line;
// the store is written only by a successful apply.
void RunCommand(const Options& options, const RunPaths& paths, std::ostream& out);

}  // namespace compat_host
