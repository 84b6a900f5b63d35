#pragma once
// The host's profile store kept in a JSON file: the Tessel task manager's profile tree, the task
// types it knows and its tasks by id. The file is one object:
//   {"profiles": <the root tree record>,                      (required)
//    "taskTypes": {"<type name>": <number>, ...},             (optional)
//    "tasks": [{"id": <number>, "profile": "<name>"}, ...]}   (optional)
// with the records in the form of record_json.h. Anything else in the file is an error.
//
// Loading reads the whole file before it touches the task manager: a file that cannot be read,
// is not JSON or does not fit the descriptors throws StoreError and leaves the task manager as
// it was. Saving writes a temporary file in the store's directory, flushes it to disk and
// renames it over the store, so a reader sees the old store or the new one, never a part.
#include <cstdint>
#include <map>
#include <string>

#include "host/profile_store/record_json.h"
#include "host/tessel/tessel_task_manager.h"

namespace host::profile_store {

class ProfileStore {
public:
    // The task manager should be fresh: task types and tasks are added to what it has, the tree
    // is replaced. g_root must be the task manager's root.
    void Load(const std::string& path, TesselTaskManager& tm);
    void LoadText(const std::string& text, TesselTaskManager& tm, const std::string& source = "store");

    // The store's text for the task manager's tree with the task types and tasks that Load
    // read (the task manager does not list its own). Throws StoreError for a record that has
    // no stored form.
    std::string Format(TesselTaskManager& tm) const;
    // Format, then written atomically; on failure the file at path is unchanged.
    void Save(const std::string& path, TesselTaskManager& tm) const;

    const std::map<std::string, std::uint64_t>& TaskTypes() const { return m_taskTypes; }
    const std::map<std::uint32_t, std::string>& Tasks() const { return m_tasks; }

private:
    std::map<std::string, std::uint64_t> m_taskTypes;
    std::map<std::uint32_t, std::string> m_tasks;
};

// The whole file or nothing: a temporary file beside path (same directory, so the rename
// cannot cross file systems), written, flushed with fsync, renamed over path, then the
// directory flushed. An existing file's permissions are kept. Throws StoreError.
void WriteFileAtomically(const std::string& path, const std::string& text);

// The file's bytes; throws StoreError naming the file and the reason.
std::string ReadWholeFile(const std::string& path);

}  // namespace host::profile_store
