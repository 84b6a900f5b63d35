/*
 * Runs a program with its output and error streams sent to files, waits for it, and returns its
 * exit code. The child gets the parent's environment with the overrides applied. A result of -1
 * means that it could not be started or waited for.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/process_run.h"

extern char** environ;

namespace platform::process_run {

int Run(const std::vector<std::string>& args, const std::vector<std::string>& overrides, const std::string& outPath,
        const std::string& errPath) {
    if (args.empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> arguments = args;
    std::vector<char*> argv;
    // These pointers refer into the copied strings, so arguments must not change until the spawn
    // is done.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& o : overrides) {
            const std::size_t eq = o.find('=');
            // The comparison includes the equals sign: PATH=/x replaces PATH=/bin but leaves
            // PATHEXT=a alone.
            if (eq != std::string::npos && entry.compare(0, eq + 1, o, 0, eq + 1) == 0) replaced = true;
        }
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Death by a signal follows the shell convention, so SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace platform::process_run
