#pragma once
// compat-host run as a process, as a user runs it: its exit code, standard output and standard
// error, over a scratch copy of the bundled sample store. The helpers for reading and applying
// one kind (GetSettings, ApplySettings, ApplyThenGet) serve the round trips that each converter
// adds with its sample profile.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process_run.h"

namespace compat_host_test {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Standard error as lines (without their line ends).
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

inline Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
    return value;
}

// The build directory: from the test environment, else two levels above this test binary.
inline fs::path BuildDir() {
    if (const char* dir = std::getenv("COMPAT_BUILD_DIR"); dir && *dir) return dir;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

inline fs::path ToolPath() {
#if defined(_WIN32)
    return BuildDir() / "tools" / "compat_host" / "compat-host.exe";
#else
    return BuildDir() / "tools" / "compat_host" / "compat-host";
#endif
}
inline fs::path BundledSampleStore() { return BuildDir() / "tools" / "compat_host" / "sample_store.json"; }

class CompatHostTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path store;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(ToolPath())) << ToolPath() << " is not built";
        // A random tag, not the process id: several test processes share the directory. A
        // parameterised test's name holds a '/', which would nest the directory that TearDown
        // removes inside one it leaves behind.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("compat_host_test." + std::to_string(std::random_device{}()) + "." + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        store = dir / "store.json";
        fs::copy_file(BundledSampleStore(), store);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs compat-host with args; TMPDIR is the scratch directory, so work files show there.
    Outcome Run(std::vector<std::string> args) const {
        Outcome outcome = RunTagged("std", std::move(args));
        EXPECT_NE(outcome.exitCode, -1) << "compat-host could not be started";
        return outcome;
    }

    // The same with the run's output in files of its own, "<tag>out.txt" and "<tag>err.txt" in the
    // scratch directory, so that several runs may go at once; it asserts nothing (exit code -1:
    // not started), so that any thread may call it.
    Outcome RunTagged(const std::string& tag, std::vector<std::string> args) const {
        const fs::path outPath = dir / (tag + "out.txt");
        const fs::path errPath = ErrorPath(tag);
        args.insert(args.begin(), ToolPath().string());
        Outcome outcome;
        outcome.exitCode =
            platform::process_run::Run(args, {"TMPDIR=" + dir.string()}, outPath.string(), errPath.string());
        outcome.out = ReadFile(outPath);
        outcome.err = ReadFile(errPath);
        std::error_code ignored;
        fs::remove(outPath, ignored);
        fs::remove(errPath, ignored);
        return outcome;
    }
    // Where the run of RunTagged with tag writes its standard error while it runs.
    fs::path ErrorPath(const std::string& tag) const { return dir / (tag + "err.txt"); }

    // Runs with --store on the scratch store.
    Outcome RunOnStore(std::vector<std::string> args) const {
        args.push_back("--store");
        args.push_back(store.string());
        return Run(std::move(args));
    }

    // The kind's structure as get prints it; fails the test when get fails.
    Json::Value GetSettings(const std::string& type, const std::string& kind) const {
        const Outcome o = RunOnStore({"get", "--type", type, "--kind", kind});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        return o.exitCode == 0 ? ParseJson(o.out) : Json::Value();
    }

    // Applies a structure given as JSON text.
    Outcome ApplySettings(const std::string& type, const std::string& kind, const std::string& structure) const {
        const fs::path input = dir / "input.json";
        WriteFile(input, structure);
        return RunOnStore({"apply", "--type", type, "--kind", kind, "--input", input.string()});
    }

    // Applies the structure and reads the kind back: a converter's round trip.
    Json::Value ApplyThenGet(const std::string& type, const std::string& kind, const std::string& structure) const {
        const Outcome applied = ApplySettings(type, kind, structure);
        EXPECT_EQ(applied.exitCode, 0) << applied.err;
        return GetSettings(type, kind);
    }

    // The key file that compat-host keeps beside the scratch store.
    fs::path KeyFile() const { return fs::path(store.string() + ".key"); }

    // A task kind's task as get prints it (type LocalTask or GroupTask; extra: --task or
    // --task-id and its value); fails the test when get fails.
    Json::Value GetTask(const std::string& type, const std::string& kind, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"get", "--type", type, "--kind", kind};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome o = RunOnStore(args);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        return o.exitCode == 0 ? ParseJson(o.out) : Json::Value();
    }

    // Applies task settings given as JSON text to a task kind's task.
    Outcome ApplyTask(const std::string& type, const std::string& kind, const std::string& structure,
                      std::vector<std::string> extra = {}) const {
        const fs::path input = dir / "task_input.json";
        WriteFile(input, structure);
        std::vector<std::string> args = {"apply", "--type", type, "--kind", kind, "--input", input.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunOnStore(args);
    }

    // The store's tasks as the tasks verb lists them.
    Json::Value Tasks() const {
        const Outcome o = RunOnStore({"tasks"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        return o.exitCode == 0 ? ParseJson(o.out) : Json::Value(Json::arrayValue);
    }

    // Expects one failure line holding every fragment, nothing on standard output, and the
    // store exactly as it was.
    void ExpectRefused(const Outcome& o, const std::string& storeBefore, const std::vector<std::string>& fragments,
                       int exitCode = 1) const {
        EXPECT_EQ(o.exitCode, exitCode) << o.err;
        EXPECT_EQ(o.out, "");
        const std::vector<std::string> lines = o.ErrorLines();
        ASSERT_EQ(lines.size(), 1u) << o.err;
        EXPECT_EQ(lines[0].rfind("compat-host: ", 0), 0u) << lines[0];
        for (const std::string& f : fragments) EXPECT_NE(lines[0].find(f), std::string::npos) << lines[0];
        EXPECT_EQ(ReadFile(store), storeBefore);
    }
};

// JSON as text, for writing an input file.
inline std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Whether every value of original is in saved as it was: objects may gain members (a store's
// saver writes every field, defaults included), arrays keep their length, other values are
// equal. where names the first difference.
inline bool KeepsEveryValue(const Json::Value& original, const Json::Value& saved, std::string& where,
                            const std::string& path = "") {
    if (original.isObject()) {
        if (!saved.isObject()) return where = path, false;
        for (const std::string& key : original.getMemberNames())
            if (!saved.isMember(key) || !KeepsEveryValue(original[key], saved[key], where, path + "." + key))
                return where.empty() ? (where = path + "." + key, false) : false;
        return true;
    }
    if (original.isArray()) {
        if (!saved.isArray() || saved.size() != original.size()) return where = path, false;
        for (Json::ArrayIndex i = 0; i < original.size(); ++i)
            if (!KeepsEveryValue(original[i], saved[i], where, path + "[" + std::to_string(i) + "]")) return false;
        return true;
    }
    if (original == saved) return true;
    where = path;
    return false;
}

}  // namespace compat_host_test
