// compat-host: the settings compatibility module, loaded as the host loads it, serving the
// facade's requests over a profile store kept in a JSON file. Every failure ends the run with one
// line on standard error and a non-zero exit: 2 for a command line that cannot be served, 1 for
// a request that failed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "host/profile_store/profile_store.h"
#include "platform/private_file.h"
#include "platform/standard_streams.h"
#include "platform/store_file.h"
#include "tools/compat_host/command_line.h"
#include "tools/compat_host/commands.h"
#include "tools/compat_host/store_lock.h"

#ifndef COMPAT_HOST_DEFAULT_MODULE
#error "COMPAT_HOST_DEFAULT_MODULE names the module built with the tool"
#endif
#ifndef COMPAT_HOST_SAMPLE_STORE
#error "COMPAT_HOST_SAMPLE_STORE names the bundled sample store"
#endif

namespace {

constexpr char kProgram[] = "compat-host";

// A private copy of the sample store, so the bundled file is never written; removed at exit,
// with the key file beside it, unless a change was saved into it. Its lock file goes in either
// case: no other run has known the copy's name while this one held it.
class WorkCopy {
public:
    WorkCopy() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string directory = tmp && *tmp ? tmp : std::filesystem::temp_directory_path().generic_string();
        std::string reason;
        m_path = platform::private_file::CreateUnique(directory + "/compat-host-store-", ".json", reason);
        if (m_path.empty())
            throw host::profile_store::StoreError("cannot create a work copy of the sample store in " + directory +
                                                  "/compat-host-store-XXXXXX.json");
        try {
            host::profile_store::WriteFileAtomically(m_path, host::profile_store::ReadWholeFile(COMPAT_HOST_SAMPLE_STORE));
        } catch (...) {
            platform::private_file::Remove(m_path);
            throw;
        }
    }
    ~WorkCopy() {
        platform::private_file::Remove(compat_host::StoreLockPath(m_path));
        if (m_keep) return;
        platform::private_file::Remove(m_path);
        platform::private_file::Remove(KeyPath());
    }
    WorkCopy(const WorkCopy&) = delete;
    WorkCopy& operator=(const WorkCopy&) = delete;

    const std::string& Path() const { return m_path; }
    std::string KeyPath() const { return m_path + ".key"; }
    void Keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_keep = false;
};

int Fail(const std::string& message, int code) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::cerr << kProgram << ": " << line << std::endl;
    return code;
}

int Run(int argc, char** argv) {
    compat_host::Options options;
    try {
        options = compat_host::ParseCommandLine(argc, argv);
    } catch (const compat_host::UsageError& e) {
        return Fail(e.what(), 2);
    }
    if (options.verb == compat_host::Verb::Help) {
        std::cout << compat_host::HelpText();
        return 0;
    }

    if (options.maxFileSize) host::profile_store::SetReadSizeLimit(*options.maxFileSize);
    std::unique_ptr<WorkCopy> work;
    compat_host::RunPaths paths;
    paths.module = options.module.value_or(COMPAT_HOST_DEFAULT_MODULE);
    if (compat_host::UsesStore(options.verb)) {
        if (options.store) {
            // A store named through a link is saved to the file it names, and keeps its key file
            // and its lock beside that file, as every other name of it does.
            paths.store = platform::store_file::ResolveSymbolicLinks(*options.store);
        } else {
            work = std::make_unique<WorkCopy>();
            paths.store = work->Path();
        }
        // Beside the store, never inside it.
        paths.keyFile = options.keyFile.value_or(paths.store + ".key");
    }
    // The verb's output is held back until the request succeeded, so a failure prints only its line.
    std::ostringstream out;
    compat_host::RunCommand(options, paths, out, std::cerr);
    std::cout << out.str() << std::flush;
    if (work && compat_host::ChangesStore(options.verb)) {
        work->Keep();
        std::cerr << kProgram << ": the sample store is unchanged; the changed store is in " << work->Path()
                  << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseBinaryStandardStreams();
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    } catch (...) {
        return Fail("unexpected failure", 1);
    }
}
