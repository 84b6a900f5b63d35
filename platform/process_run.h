#pragma once
// Starting a program and waiting for it (posix_spawn on Linux, CreateProcessW on Windows), its
// standard output and error written to files. For the tests that run the host stand-in's tools.
#include <string>
#include <vector>

namespace platform::process_run {

// Runs args[0] with the arguments args (each passed to it as it stands) in the environment of
// this process, where each "NAME=value" of overrides replaces NAME. Returns the exit code (128
// plus the signal for a program killed by one), or -1 when it could not be started (on Windows
// the reason is then written to the error file, when that one could be opened).
int Run(const std::vector<std::string>& args, const std::vector<std::string>& overrides, const std::string& outPath,
        const std::string& errPath);

}  // namespace platform::process_run
