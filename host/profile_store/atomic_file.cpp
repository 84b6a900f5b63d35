#include "host/profile_store/profile_store.h"

#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "platform/store_file.h"

// The store's file on the disk: written whole or not at all, and the temporary files that a
// killed save left behind.
namespace host::profile_store {
namespace {

std::string Described(const platform::store_file::Failure& failure) {
    return failure.step + " " + failure.path + ": " + failure.reason;
}

bool IsTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".tmp-";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
    // Split by the system's rules, so that a Windows path's backslashes count too.
    const std::filesystem::path file(path);
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    const std::string base = file.filename().string();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsTemporaryName(name, base)) names.push_back(name);
    }
    for (const std::string& name : names) platform::store_file::RemoveIfUnheld((directory / name).string());
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
    WriteFileAtomically(path, [&](std::ostream& out) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
}

void WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write) {
    RemoveStaleTemporaries(path);
    platform::store_file::Failure failure;
    if (!platform::store_file::ReplaceContents(path, path + ".tmp-", write, failure)) throw StoreError(Described(failure));
}

}  // namespace host::profile_store
