#pragma once
// The verbs of compat-host over a loaded module, as the host calls it: the facade's factory
// from zulGetObjectFactory, the facade from the factory's CreateInstance, then the facade's
// operations; the importer and exporter from their own factories.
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
    std::string store;    // the store the run reads (and, after a successful change, writes)
    std::string keyFile;  // the key file of the store
    std::string module;   // the module to load
};

// Whether the verb changes the store (and so may need to create the key file).
bool ChangesStore(Verb verb);
// Whether the verb runs over a store (the list verbs do not).
bool UsesStore(Verb verb);

// Writes the verb's output to out. Throws CommandError, KeyFileError, ModuleError or StoreError
// with one line; the store (and a new key file) are written only by a successful change. With
// options.traceLevel, what the module traced is written to trace when the request ends.
void RunCommand(const Options& options, const RunPaths& paths, std::ostream& out, std::ostream& trace);

}  // namespace compat_host
