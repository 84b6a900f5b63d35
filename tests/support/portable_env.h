#pragma once
// What the tests need of the process environment and the file system, in one form for every
// system they run on: environment variables, fresh directories, removal of a tree.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

inline void SetEnv(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name) {
#if defined(_WIN32)
    // An empty value removes the variable on this system.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

// A new directory under the system's temporary directory, its name starting with prefix; empty
// when none could be made.
inline std::string MakeTempDirectory(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(candidate, error)) return candidate.generic_string();
    }
    return {};
}

inline bool MakeDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::create_directory(path, error);
}

inline void RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

}  // namespace test_support
